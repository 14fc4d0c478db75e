// SPDX-License-Identifier: MIT
// geocoder.h -- a place's name asked of a search service over HTTP, politely: one request a second, answers kept.
#pragma once

#include "importer/core/geocoding.h"

#include <string>
#include <vector>

namespace importer {

// what to ask: the name, of which service, and whether kept answers are read and written
struct Search {
    std::string name;
    std::string base;       // the service's base URL, ending in '/'
    bool use_cache = true;  // false with --no-cache
};

// what came back
struct SearchAnswer {
    std::vector<place::FoundPlace> found;  // best first, at most place::SEARCH_LIMIT
    std::string url;                       // the request
    bool from_cache = false;               // kept from an earlier search: nothing asked
    std::string cache_path;                // where the answer is kept, when it is
};

// the User-Agent of every request: the program, its version and a contact, as the service's rules ask
std::string user_agent();

// The places of that name, from the kept answer or from the service: at
// most one request a second across every import on this machine (a time
// stamp in the cache under a lock), within GDAL_HTTP_TIMEOUT seconds (20
// unless configured).  An answer with results is kept for next time.
// False with one line of the reason (refused, 403, 429, timed out, not the
// service's JSON); no result is true with nothing found.
bool search_place(const Search& s, SearchAnswer& answer, std::string& error);

}  // namespace importer
