// SPDX-License-Identifier: MIT
// record_none.cpp -- the recording of a build without one (the web page, Windows): --record says so.
#include "film/record.h"

std::string check_film_output(const FilmRequest& film)
{
    if (film.output == FILM_NONE)
        return "";
    return "--record is not available in this build of orvanel; the Linux program records films";
}

int record_film(const FilmRequest&) { return 1; }
