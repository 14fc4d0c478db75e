// SPDX-License-Identifier: MIT
// film.cpp -- the film side's start: the output checked, keys and track read, recording or flight begun.
#include "film/film.h"

#include "film/path.h"
#include "film/play.h"
#include "film/record.h"
#include "film/track_line.h"

#include "common/opengl.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// the whole text of file name; false when it cannot be read
bool read_text(const std::string& name, std::string* text)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// the folder's track into the path's tables; "" or what is wrong
std::string read_track()
{
    std::string text;
    if (!read_text(TRACK_FILE_NAME, &text))
        return std::string(TRACK_FILE_NAME) + ": the folder has no track (orvanel-import --track FILE.gpx writes one)";
    return parse_track(text, TRACK_FILE_NAME);
}

// the path the options name into the tables: exit status of a fault, else -1
int read_path(const FilmRequest& film)
{
    if (film.path.empty() || film.path == "orbit") {
        use_orbit();
        return -1;
    }
    std::string problem;
    if (film.path == "track") {
        problem = read_track();
    } else {
        std::string text;
        if (!read_text(film.path, &text)) {
            fprintf(stderr, "orvanel: --path %s: no such path (orbit, track or a file of keys)\nsee orvanel --help\n", film.path.c_str());
            return 2;
        }
        problem = parse_keyframes(text, film.path);
        if (!problem.empty()) {
            fprintf(stderr, "orvanel: %s\nsee orvanel --help\n", problem.c_str());
            return 2;
        }
    }
    if (!problem.empty()) {
        fprintf(stderr, "orvanel: %s\n", problem.c_str());
        return 1;
    }
    return -1;
}

}  // namespace

bool film_records(const FilmRequest& film) { return film.output != FILM_NONE; }

int prepare_film(const FilmRequest& film)
{
    std::string problem = check_film_output(film);
    if (problem.empty() && film.show_track) {
        problem = read_track();
        keep_track_line();
    }
    if (!problem.empty()) {
        fprintf(stderr, "orvanel: %s\n", problem.c_str());
        return 1;
    }
    return read_path(film);
}

int start_film(const FilmRequest& film)
{
    fit_orbit_to_terrain();
    if (film.show_track)
        glutDisplayFunc(display_frame_with_track);
    if (film_records(film))
        return record_film(film);
    if (film.width > 0)
        glutReshapeWindow(film.width, film.height);
    if (!film.path.empty())
        play_path(film.frames);
    return -1;
}
