// SPDX-License-Identifier: MIT
// lookup.cpp -- --place NAME searched for and --track FILE.gpx read, each turned into the square to cut (and track.txt).
#include "importer/cli/lookup.h"

#include "importer/core/sources.h"
#include "importer/core/text.h"
#include "importer/gdal/geocoder.h"
#include "importer/gdal/track.h"

#include <algorithm>
#include <cstdlib>

namespace importer {

namespace {

// a labelled line as the summary lays them out
std::string labelled(const char* label, const std::string& text) { return fmt("%-11s%s\n", label, text.c_str()); }

// the last part of a path
std::string base_name(const std::string& path)
{
    // Only what follows the last slash is kept: "walks/a.gpx" gives "a.gpx", a path without a
    // slash comes back whole, and one that ends in a slash gives an empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// a square the source can give; the problem named by the option it came from, or nothing
std::string square_problem_of(const char* option, const ImportOptions& o)
{
    // The square is read back from o.place, so a caller must store its centre and size there
    // before asking. An empty source stands for the default one.
    place::Square sq;
    sq.centre = {o.place.lat, o.place.lon};
    sq.size = o.place.size;
    const place::ElevationSource* s = place::find_source(o.place.source.empty() ? place::default_source() : o.place.source);
    std::string problem = place::square_problem(*s, sq);
    return problem.empty() ? "" : std::string(option) + ": " + problem;
}

// --place: the name searched for, the first result taken into o; what was found on out
bool find_named(const Lookup& l, ImportOptions& o, std::string& out, std::string& error)
{
    Search s;
    s.name = l.name;
    s.base = place::geocoder_base(l.geocoder, std::getenv(place::GEOCODER_ENV));
    s.use_cache = o.place.use_cache;
    SearchAnswer a;
    if (!search_place(s, a, error))
        return false;
    // A search can succeed and still find nothing. That has to end here as an error, because
    // found[0] is read below.
    if (a.found.empty()) {
        error = "no place named '" + l.name + "' found by " + s.base;
        return false;
    }
    // The results go to out before the square is checked, so they remain there even when the check
    // then fails.
    out += place::found_lines(a.found);
    out += labelled("search", a.from_cache ? "nothing asked: the answer was kept by an earlier search, in " + a.cache_path
                                           : "asked " + a.url);
    // The size is left as the options have it, since --size may go with --place; only the centre
    // comes from the search.
    o.place.wanted = true;
    o.place.lat = a.found[0].lat;
    o.place.lon = a.found[0].lon;
    o.credits.push_back(std::string(place::NAMES_CREDIT) + ": the place's name, found by " + s.base);
    error = square_problem_of("--place", o);
    return error.empty();
}

// --track: the GPX read, the square round it chosen (or INPUT's grid taken), track.txt made into o
bool place_track(const Lookup& l, ImportOptions& o, std::string& out, std::string& error)
{
    std::vector<place::LatLon> points;
    if (!read_gpx(l.track, points, error))
        return false;
    std::vector<GridPoint> grid;
    place::Square sq;
    // Without INPUT the track decides the square, and track_in_square needs the sq that
    // track_square filled, so the order of the two calls matters. With INPUT no square is chosen
    // and sq must not be used.
    if (o.input.empty()) {
        if (!track_square(points, sq, error) || !track_in_square(points, sq, grid, error)) {
            error = l.track + ": " + error;
            return false;
        }
        // o.place is filled first because square_problem_of reads the square from there, not from
        // sq.
        o.place.wanted = true;
        o.place.lat = sq.centre.lat;
        o.place.lon = sq.centre.lon;
        o.place.size = sq.size;
        if (!(error = square_problem_of("--track", o)).empty())
            return false;
    } else if (!track_in_raster(points, o.input, o.srs, grid, error)) {
        return false;
    }
    // The same words serve the summary and track.txt: "/home/walk.gpx" with 120 points gives
    // "walk.gpx, 120 points", without the folder.
    std::string what = fmt("%s, %zu points", base_name(l.track).c_str(), points.size());
    out += labelled("track", what + (o.input.empty() ? ", in a " + place::describe_length(sq.size) + " square round " +
                                                           place::describe(sq.centre)
                                                     : ", in the grid of " + o.input));
    o.extra_files.emplace_back(TRACK_FILE_NAME, track_file(grid, what));
    return true;
}

}  // namespace

bool is_lookup_option(const std::string& a) { return a == "--place" || a == "--geocoder" || a == "--track"; }

// A must have passed is_lookup_option, as anything other than --place and --geocoder is stored as
// the track. An option given twice keeps its last value; on a problem l is unchanged.
std::string take_lookup_option(const std::string& a, const std::string& v, Lookup& l)
{
    // An empty string in Lookup means "not given", so an empty value would make the option vanish
    // silently.
    if (v.empty())
        return a + " needs a value";
    if (a == "--geocoder" && v.compare(0, 7, "http://") != 0 && v.compare(0, 8, "https://") != 0)
        return "--geocoder takes the search service's http:// or https:// URL, not '" + v + "'";
    (a == "--place" ? l.name : a == "--geocoder" ? l.geocoder : l.track) = v;
    return "";
}

bool lookup_cuts(const Lookup& l, size_t positional)
{
    // One positional argument is DIR alone, so a track has to choose its own square; with two,
    // INPUT supplies the heights.
    return !l.name.empty() || (!l.track.empty() && positional <= 1);
}

std::string lookup_problem(const Lookup& l, const ImportOptions& o, const std::vector<std::string>& args,
                           size_t positional)
{
    auto given = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    // This comes first because later messages name the option by testing l.name alone, which is
    // right only when at most one of the two is set.
    if (!l.name.empty() && !l.track.empty())
        return "--place and --track: one or the other";
    // Here place.wanted still means --center. resolve_lookup sets the same flag, so this check has
    // to run before it.
    if (o.place.wanted && (!l.name.empty() || !l.track.empty()))
        return std::string("--center and ") + (l.name.empty() ? "--track" : "--place") + ": one or the other";
    if (!l.geocoder.empty() && l.name.empty())
        return "--geocoder goes with --place";
    if (!l.track.empty() && given("--size"))
        return "--size does not go with --track: the square is the one that holds the track";
    if (!l.name.empty() && positional != 1)
        return positional == 0 ? "--place needs DIR" : "--place takes DIR alone, in place of INPUT DIR";
    if (!l.track.empty() && positional == 0)
        return "--track needs DIR, or INPUT and DIR";
    // A track with INPUT and DIR passes, since place_track hands o.srs to track_in_raster.
    if (lookup_cuts(l, positional) && !o.srs.empty())
        return std::string("--srs is for an input raster, not for ") + (l.name.empty() ? "--track" : "--place");
    return "";
}

bool resolve_lookup(const Lookup& l, ImportOptions& o, std::string& out, std::string& error)
{
    if (!l.name.empty())
        return find_named(l, o, out, error);
    if (!l.track.empty())
        return place_track(l, o, out, error);
    return true;
}

}  // namespace importer
