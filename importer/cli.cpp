// SPDX-License-Identifier: MIT
// cli.cpp -- argument parsing, the usage text and the two commands of orvanel-import.
#include "importer/cli.h"

#include "importer/check.h"
#include "importer/place.h"
#include "importer/placement.h"
#include "importer/sources.h"
#include "importer/summary.h"
#include "orvanel_version.h"

#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_string.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <algorithm>

namespace importer {

namespace {

// can GDAL make a coordinate system of this definition?
bool srs_known(const std::string& definition)
{
    // Created empty, then filled by OSRSetFromUserInput, whose return code is the whole answer;
    // the object itself is thrown away.
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // Without the quiet handler GDAL would print its own message for a bad definition beside the
    // problem that take_option words. The push needs its pop, or later GDAL errors would stay
    // silent too.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = OSRSetFromUserInput(srs, definition.c_str()) == OGRERR_NONE;
    CPLPopErrorHandler();
    OSRDestroySpatialReference(srs);
    return ok;
}

// the sea level of --sea-level's value v into o; the problem, or nothing
std::string take_sea_level(const std::string& v, ImportOptions& o)
{
    // 'none' is tested before the number is parsed and leaves sea_level as it was; o.sea alone
    // tells that there is no sea.
    if (v == "none") {
        o.sea = ImportOptions::SEA_NONE;
        return "";
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    double level = std::strtod(v.c_str(), &end);
    // Each test catches what the others let through: an empty v leaves end on the terminator,
    // "12m" stops at the m, "1e999" sets errno, and "inf" or "nan" parse to the end without an
    // error. "-3.5" passes them all.
    if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(level))
        return "--sea-level takes metres or 'none', not '" + v + "'";
    // Set after the tests, so a refused value changes nothing in o.
    o.sea = ImportOptions::SEA_GIVEN;
    o.sea_level = level;
    return "";
}

// --source NAME[=URL] into the place asked for; the problem, or nothing
std::string take_source(const std::string& v, PlaceRequest& p)
{
    // The split is at the first '=', so a URL may hold more of them. Without one, eq is npos and
    // substr(0, eq) takes the whole value as the name.
    size_t eq = v.find('=');
    p.source = v.substr(0, eq);
    // An unknown name is refused here because place_command later dereferences what find_source
    // returns for it.
    if (!place::find_source(p.source))
        return "--source takes one of " + place::source_names() + " (NAME or NAME=URL), not '" + p.source + "'";
    std::string problem;
    // eq is tested first because npos + 1 wraps to 0, which would pass the name itself as the URL.
    // "glo30=" hands an empty URL to take_base_url.
    if (eq != std::string::npos && !take_base_url(v.substr(eq + 1), p.base_url, problem))
        return problem;
    return "";
}

// a place's option at args[i] with its value v into o; the problem, or nothing
std::string take_place_option(const std::string& a, const std::string& v, ImportOptions& o)
{
    std::string problem;
    if (a == "--center") {
        // wanted later makes import_command choose the place form. The coordinates are copied even
        // when parsing failed, which does no harm as the problem returned here ends
        // parse_arguments' loop.
        place::LatLon c;
        o.place.wanted = place::parse_centre(v, c, problem);
        o.place.lat = c.lat;
        o.place.lon = c.lon;
        return problem;
    }
    if (a == "--size")
        return place::parse_size(v, o.place.size, problem) ? "" : problem;
    // What is left is --source, since take_option sends only three options here.
    return take_source(v, o.place);
}

// the option at args[i] and its value (i moves past it) into o; the problem, or nothing
std::string take_option(const std::vector<std::string>& args, size_t& i, ImportOptions& o)
{
    // A reference to the element, not to the index: a still names the option after i has moved on
    // to its value.
    const std::string& a = args[i];
    // The one option here without a value, so it is dealt with before the test that a value
    // follows.
    if (a == "--no-cache") {
        o.place.use_cache = false;
        return "";
    }
    bool of_place = a == "--center" || a == "--size" || a == "--source";
    bool takes_value = of_place || a == "--sea-level" || a == "--waves" || a == "--ground" || a == "--srs";
    if (!takes_value)
        return "unknown option " + a;
    if (i + 1 >= args.size())
        return a + " needs a value";
    // Moves the caller's i, and the loop's own i++ then steps past the value. The value is taken
    // whatever it looks like, so "--sea-level -5" gives -5 and not an unknown option.
    const std::string& v = args[++i];
    if (of_place)
        return take_place_option(a, v, o);
    if (a == "--sea-level")
        return take_sea_level(v, o);
    // Tried at once, so that a definition GDAL refuses is a wrong argument (status 2) before any
    // import begins.
    if (a == "--srs") {
        o.srs = v;
        return srs_known(v) ? "" : "--srs takes a coordinate system GDAL knows (e.g. EPSG:4326), not '" + v + "'";
    }
    (a == "--waves" ? o.waves : o.ground) = v;
    return "";
}

// --check DIR, alone; the problem, or nothing
std::string check_command(const std::vector<std::string>& args, const std::vector<std::string>& positional,
                          Command& c)
{
    // args.size() counts options as well as folders: "--check d --no-cache" has one positional but
    // three arguments and is refused. "d --check" is accepted, as the order does not matter.
    if (positional.size() != 1 || args.size() != 2)
        return "--check takes one folder and nothing else";
    c.what = Command::CHECK;
    c.folder = positional[0];
    return "";
}

// --center's DIR, and a square the source can give; the problem, or nothing
std::string place_command(const std::vector<std::string>& positional, Command& c)
{
    if (positional.size() != 1)
        return positional.empty() ? "--center needs DIR" : "--center takes DIR alone, in place of INPUT DIR";
    if (!c.import.srs.empty())
        return "--srs is for an input raster, not for --center";
    // The square is judged here and not in take_place_option, because --size and --source may come
    // after --center and its limits depend on all three.
    const PlaceRequest& p = c.import.place;
    place::Square sq;
    sq.centre = {p.lat, p.lon};
    sq.size = p.size;
    // find_source is dereferenced untested: p.source is either empty, which means the default
    // source, or a name take_source has accepted.
    std::string problem =
        place::square_problem(*place::find_source(p.source.empty() ? place::default_source() : p.source), sq);
    if (!problem.empty())
        return "--center: " + problem;
    c.what = Command::IMPORT;
    c.import.dir = positional[0];
    return "";
}

// INPUT DIR, or --center's DIR; the problem, or nothing
std::string import_command(const std::vector<std::string>& positional, const std::vector<std::string>& args,
                           Command& c)
{
    if (c.import.place.wanted)
        return place_command(positional, c);
    // The raw arguments are searched, so an option counts as given even when its value equals the
    // default. This comes before the count of positionals: "--size 5km d" is told about --center,
    // not about a missing INPUT.
    for (const char* only : {"--size", "--source", "--no-cache"})
        if (std::find(args.begin(), args.end(), only) != args.end())
            return std::string(only) + " goes with --center";
    if (positional.size() != 2)
        return positional.size() < 2 ? "INPUT and DIR are needed" : "too many arguments";
    c.what = Command::IMPORT;
    c.import.input = positional[0];
    c.import.dir = positional[1];
    return "";
}

// the import and its summary; a shortage of memory names the input
int run_import(const ImportOptions& o, std::string& out, std::string& err)
{
    ImportResult r;
    std::string error;
    // Caught here and not left to main_of, which does not know the input and could print only the
    // exception's own text. With --center there is no input, so the folder is named instead.
    try {
        if (!import_terrain(o, r, error)) {
            err += "orvanel-import: " + error + "\n";
            return 1;
        }
    } catch (const std::bad_alloc&) {
        err += "orvanel-import: " + (o.place.wanted ? o.dir : o.input) +
               ": out of memory; free some, or raise the limit (ulimit -v)\n";
        return 1;
    }
    // Reached only after success, so a failed import leaves out untouched.
    out += summary(r);
    return 0;
}

}  // namespace

// Needs no registered driver, so main_of can answer --version before GDALAllRegister.
std::string version_text()
{
    return std::string("orvanel-import ") + ORVANEL_VERSION + " (" + GDALVersionInfo("--version") + ")\n";
}

// Apart from usage_text because run also prints it alone after a wrong argument.
std::string synopsis_text()
{
    return "usage: orvanel-import [--sea-level M|none] [--srs SRS] [--waves IMAGE] [--ground IMAGE] INPUT DIR\n"
           "       orvanel-import --center LAT,LON [--size SIZE] [--source NAME[=URL]] [--no-cache] [...] DIR\n"
           "       orvanel-import --check DIR\n"
           "       orvanel-import --help | --version | --formats | --help-general\n";
}

// Repeats the option names of take_option and the exit statuses of run and run_import; a change
// there needs one here.
std::string usage_text()
{
    return synopsis_text() +
           "\n"
           "Turns band 1 of any raster GDAL reads (GeoTIFF of any type, SRTM .hgt, ASCII grid,\n"
           "PNG, JPEG, BMP...; a colour image as its luminance) into DIR/heightmap.bmp, the\n"
           "257 x 257 height field the program reads, and prints what it did.  DIR is made\n"
           "if needed; nothing in it changes unless every file could be written, and two\n"
           "imports into one folder take turns (the second waits).\n"
           "\n"
           "  The whole raster is resampled to 257 x 257: averaged where it shrinks (read a\n"
           "  window at a time, so any size fits in memory), bilinear where it grows.  A\n"
           "  raster that is not square is stretched to the square; the summary gives the\n"
           "  two horizontal scales.  North is at the top of the picture (the far side of\n"
           "  the program's start view) however the raster is stored; a rotated one is\n"
           "  warped north up.\n"
           "  Heights: elevations at or below the sea level become 0..5 (sea), those above it\n"
           "  6..255 linearly, the highest point of the 257 x 257 grid 255.  Without sea the\n"
           "  lowest ground becomes 6, just above the water.  Nodata cells become sea when\n"
           "  there is sea, else the lowest ground.  Elevations are in the band's unit, metres\n"
           "  when it names none; an image without georeference is taken as grey levels.\n"
           "\n"
           "  --sea-level M    elevation of the sea, in the input's unit; default 0 when the\n"
           "                   input goes below 0 (a coast), otherwise none; 'none' forces no sea\n"
           "  --srs SRS        the input's coordinate system, over its own (as gdal_translate's\n"
           "                   -a_srs): EPSG:4326, EPSG:32632, a WKT or PROJ string...;\n"
           "                   without any the horizontal scale is unknown\n"
           "  --center LAT,LON fly over any place: cut a square round this point (degrees,\n"
           "                   south and west negative) from a public elevation model, in\n"
           "                   place of INPUT; it needs the network the first time only.\n"
           "                   [...] in the synopsis: --sea-level, --waves, --ground\n"
           "  --size SIZE      the square's side, 1km .. 500km (m or km); default 20km; its\n"
           "                   257 x 257 vertices lie SIZE/256 apart, north up\n"
           "  --source NAME[=URL]  where the heights come from: glo30 (default; Copernicus DEM,\n"
           "                   30 m), glo90 (90 m) or terrarium (terrain tiles, to 85.05 N/S);\n"
           "                   =URL reads the same layout from a mirror or a local folder\n"
           "  --no-cache       neither read nor keep the cut in $XDG_CACHE_HOME/orvanel\n"
           "                   (~/.cache/orvanel); kept cuts make a second import offline\n"
           "  With --center the sea level is 0 m (the sources' heights are above mean sea\n"
           "  level), a tile that does not exist is open sea, and DIR also gets CREDIT.txt,\n"
           "  the source's credit line.\n"
           "  --waves IMAGE    make waves.bmp, the water texture, from IMAGE (128 x 128)\n"
           "  --ground IMAGE   make ground.bmp from IMAGE (128 x 128)\n"
           "                   without these, a texture DIR lacks gets our sample; one DIR\n"
           "                   already has is kept as it is\n"
           "  --check DIR      check the three files of DIR against the layout the program\n"
           "                   reads; one line per problem, exit status 1 if there is any\n"
           "  --version        the version of orvanel-import and of GDAL\n"
           "  --formats        the raster formats GDAL reads here; --help-general for GDAL's\n"
           "                   other options (--config KEY VALUE, --debug on...)\n"
           "\n"
           "Exit status: 0 done, 1 bad input, a tile that could not be fetched, a file that\n"
           "could not be written, too little memory (or, with --check, a file that does not\n"
           "fit), 2 wrong arguments.\n";
}

Command parse_arguments(const std::vector<std::string>& args)
{
    Command c;
    std::vector<std::string> positional;
    bool check = false;
    // Stops at the first problem, so that is the one reported.
    for (size_t i = 0; i < args.size() && c.problem.empty(); i++) {
        const std::string& a = args[i];
        // Returns at once, whatever follows or is still lacking. A problem found earlier wins,
        // though: "--bogus --help" is a usage error.
        if (a == "--help" || a == "-h" || a == "--version") {
            c.what = a == "--version" ? Command::VERSION : Command::HELP;
            return c;
        }
        // Only noted here: its folder is collected as a positional and checked once all arguments
        // are known. A lone "-" is a positional as well.
        if (a == "--check")
            check = true;
        else if (a.size() > 1 && a[0] == '-')
            c.problem = take_option(args, i, c.import);
        else
            positional.push_back(a);
    }
    if (c.problem.empty())
        c.problem = check ? check_command(args, positional, c) : import_command(positional, args, c);
    // The command functions set what only when they succeed; a problem from the loop or from them
    // makes it BAD here, and run then prints c.problem.
    c.what = c.problem.empty() ? c.what : Command::BAD;
    return c;
}

int run(const Command& c, std::string& out, std::string& err)
{
    switch (c.what) {
    case Command::HELP:
        out += usage_text();
        return 0;
    case Command::VERSION:
        out += version_text();
        return 0;
    case Command::BAD:
        err += "orvanel-import: " + c.problem + "\n" + synopsis_text() + "see orvanel-import --help\n";
        return 2;
    case Command::CHECK:
        return report_folder(c.folder, out);
    case Command::IMPORT:
        return run_import(c.import, out, err);
    }
    // Reached only if what holds none of the values above; it counts as wrong arguments.
    return 2;
}

int main_of(int argc, char** argv, std::string& out, std::string& err)
{
    // --version is ours; GDAL's general options (--formats, --config, --debug...) are GDAL's
    std::vector<std::string> args(argv + 1, argv + argc);
    // Must come before GDALGeneralCmdLineProcessor, which answers --version itself with GDAL's
    // version alone. The other arguments are dropped, so a mistake among them does not matter.
    if (std::find(args.begin(), args.end(), "--version") != args.end())
        return run(parse_arguments({"--version"}), out, err);
    // Before the general options, because --formats lists the registered drivers.
    GDALAllRegister();
    // Takes out GDAL's own options, such as --config KEY VALUE, and points argv at a new list that
    // GDAL allocated. It returns the new count, 0 when it has done all that was asked, or a
    // negative number on an error.
    argc = GDALGeneralCmdLineProcessor(argc, &argv, 0);
    if (argc < 1)
        return argc == 0 ? 0 : 2;  // handled (--formats ...), or a bad general option GDAL has named
    // Replaces the first copy, which still held GDAL's options. The strings are copied before
    // CSLDestroy frees the list; argv must not be used after that.
    args.assign(argv + 1, argv + argc);
    CSLDestroy(argv);
    // Turns an exception that run_import does not catch, such as a shortage of memory in parsing
    // or in the summary, into one line and status 1.
    try {
        return run(parse_arguments(args), out, err);
    } catch (const std::exception& e) {
        err += std::string("orvanel-import: ") + e.what() + "\n";
        return 1;
    }
}

}  // namespace importer
