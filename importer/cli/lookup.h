// SPDX-License-Identifier: MIT
// lookup.h -- the options that find the place before it is cut: --place NAME (a search by name) and --track FILE.gpx.
#pragma once

#include "importer/core/records.h"

#include <string>
#include <vector>

namespace importer {

// what the place options asked for
struct Lookup {
    std::string name;      // --place: a name to search for
    std::string geocoder;  // --geocoder: the search service's base URL
    std::string track;     // --track: a GPX file
};

// is a one of the place options (each takes a value)?
bool is_lookup_option(const std::string& a);

// the option a with its value v into l; the problem, or nothing
std::string take_lookup_option(const std::string& a, const std::string& v, Lookup& l);

// whether the heights are a place cut that the options find (a name, or a track without INPUT)
bool lookup_cuts(const Lookup& l, size_t positional);

// the problem of the place options with the others (args) and `positional` arguments, or nothing
std::string lookup_problem(const Lookup& l, const ImportOptions& o, const std::vector<std::string>& args,
                           size_t positional);

// The place found into o before the import: the name searched for (what
// was found on out) or the track read, its square chosen and track.txt
// made.  Nothing to do without place options.  False with one line.
bool resolve_lookup(const Lookup& l, ImportOptions& o, std::string& out, std::string& error);

}  // namespace importer
