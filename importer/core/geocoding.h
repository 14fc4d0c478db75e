// SPDX-License-Identifier: MIT
// geocoding.h -- places found by name: the search request, the answer's records and the lines that show them; no GDAL.
//
// The service is any that answers the search API of the public
// OpenStreetMap one: search?q=NAME&format=jsonv2&limit=N, a JSON array of
// results best first, each with lat and lon as strings.
#pragma once

#include <string>
#include <vector>

namespace place {

constexpr char DEFAULT_GEOCODER[] = "https://nominatim.openstreetmap.org/";  // the public service
constexpr char GEOCODER_ENV[] = "ORVANEL_GEOCODER";                          // names another in its place
constexpr int SEARCH_LIMIT = 5;                    // results asked for: the first and four to choose from
constexpr double SECONDS_BETWEEN_REQUESTS = 1.0;   // the public service's rule, for the whole application
constexpr char NAMES_CREDIT[] = "\xC2\xA9 OpenStreetMap contributors (ODbL 1.0)";  // the names' data

// one result of a search
struct FoundPlace {
    std::string name;     // its own name ("Eiger")
    std::string display;  // with where it is ("Eiger, Grindelwald, Bern, ...")
    std::string kind;     // its category and type ("natural peak")
    double lat = 0;
    double lon = 0;
};

// text with every byte but unreserved ones (letters, digits, - _ . ~) as %XX, for a query's value
std::string url_encoded(const std::string& text);

// the service's base URL ending in '/': --geocoder's, else the environment's, else the public one
std::string geocoder_base(const std::string& given, const char* environment);

// the request for name: BASE/search?q=NAME&format=jsonv2&limit=5
std::string search_url(const std::string& base, const std::string& name);

// what a kept answer must carry to be taken: the service and the name, in full
std::string answer_key(const std::string& base, const std::string& name);

// The lines that say what was found: the first taken, with its name, kind
// and position, then the others as --center lines the user can paste.
std::string found_lines(const std::vector<FoundPlace>& found);

// "--center 46.5775,8.0053": a position as the option takes it, exactly enough to come back to
std::string center_option(double lat, double lon);

}  // namespace place
