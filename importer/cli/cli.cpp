// SPDX-License-Identifier: MIT
// cli.cpp -- argument parsing, the usage text and the two commands of orvanel-import.
#include "importer/cli/cli.h"

#include "importer/check/check.h"
#include "importer/core/folder.h"
#include "importer/core/stop.h"
#include "importer/core/text.h"
#include "importer/gdal/gdal_messages.h"
#include "importer/core/base_url.h"
#include "importer/core/place_plan.h"
#include "importer/gdal/cover.h"
#include "importer/gdal/place.h"
#include "importer/core/placement.h"
#include "importer/core/position.h"
#include "importer/core/sources.h"
#include "importer/cli/summary.h"
#include "orvanel_version.h"

#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_string.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <algorithm>

namespace importer {

namespace {

// can GDAL make a coordinate system of this definition?
bool srs_known(const std::string& definition)
{
    GdalMessages said;  // the answer is ours to give
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    bool ok = OSRSetFromUserInput(srs, definition.c_str()) == OGRERR_NONE;
    OSRDestroySpatialReference(srs);
    return ok;
}

// the sea level of --sea-level's value v into o; the problem, or nothing
std::string take_sea_level(const std::string& v, ImportOptions& o)
{
    if (v == "none") {
        o.sea = ImportOptions::SEA_NONE;
        return "";
    }
    char* end = nullptr;
    errno = 0;
    double level = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(level))
        return "--sea-level takes metres or 'none', not '" + v + "'";
    o.sea = ImportOptions::SEA_GIVEN;
    o.sea_level = level;
    return "";
}

// --source NAME[=URL] into the place asked for; the problem, or nothing
std::string take_source(const std::string& v, PlaceRequest& p)
{
    size_t eq = v.find('=');
    p.source = v.substr(0, eq);
    if (!place::find_source(p.source))
        return "--source takes one of " + place::source_names() + " (NAME or NAME=URL), not '" + p.source + "'";
    std::string problem;
    if (eq != std::string::npos && !take_base_url(v.substr(eq + 1), p.base_url, problem))
        return problem;
    return "";
}

// --cover worldcover[=URL] or none into o; the problem, or nothing
std::string take_cover(const std::string& v, ImportOptions& o)
{
    size_t eq = v.find('=');
    o.cover = v.substr(0, eq);
    if (o.cover == "none" && eq == std::string::npos)
        return "";
    if (o.cover != COVER_NAME)
        return "--cover takes worldcover, worldcover=URL or none, not '" + v + "'";
    std::string problem;
    if (eq != std::string::npos && !take_base_url(v.substr(eq + 1), o.cover_url, problem))
        return "--cover" + problem.substr(std::string("--source").size());
    return "";
}

// a place's option at args[i] with its value v into o; the problem, or nothing
std::string take_place_option(const std::string& a, const std::string& v, ImportOptions& o)
{
    std::string problem;
    if (a == "--center") {
        place::LatLon c;
        o.place.wanted = place::parse_position(v, c, problem);
        o.place.lat = c.lat;
        o.place.lon = c.lon;
        return o.place.wanted ? "" : "--center takes LAT,LON: " + problem;
    }
    if (a == "--size")
        return place::parse_size(v, o.place.size, problem) ? "" : problem;
    if (a == "--cover")
        return take_cover(v, o);
    return take_source(v, o.place);
}

// the option at args[i] and its value (i moves past it) into o; the problem, or nothing
std::string take_option(const std::vector<std::string>& args, size_t& i, ImportOptions& o)
{
    const std::string& a = args[i];
    if (a == "--no-cache") {
        o.place.use_cache = false;
        return "";
    }
    bool of_place = a == "--center" || a == "--size" || a == "--source" || a == "--cover";
    bool takes_value = of_place || a == "--sea-level" || a == "--waves" || a == "--ground" || a == "--srs";
    if (!takes_value)
        return "unknown option " + a;
    if (i + 1 >= args.size())
        return a + " needs a value";
    const std::string& v = args[++i];
    if (of_place)
        return take_place_option(a, v, o);
    if (a == "--sea-level")
        return take_sea_level(v, o);
    if (a == "--srs") {
        o.srs = v;
        return srs_known(v) ? "" : "--srs takes a coordinate system GDAL knows (e.g. EPSG:4326), not '" + v + "'";
    }
    (a == "--waves" ? o.waves : o.ground) = v;
    return "";
}

// --check DIR or --repair DIR, alone; the problem, or nothing
std::string folder_command(const std::string& option, const std::vector<std::string>& args,
                           const std::vector<std::string>& positional, Command& c)
{
    if (positional.size() != 1 || args.size() != 2)
        return option + " takes one folder and nothing else";
    c.what = option == "--check" ? Command::CHECK : Command::REPAIR;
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
    PlacePlan plan;
    std::string problem;
    if (!plan_place(c.import.place, plan, problem))
        return "--center: " + problem;
    c.what = Command::IMPORT;
    c.import.dir = positional[0];
    return "";
}

// the DIR of --place, or of --track without INPUT (lookup_problem has checked them): the square comes once found
std::string lookup_place_command(const std::vector<std::string>& positional, Command& c)
{
    c.what = Command::IMPORT;
    c.import.dir = positional[0];
    return "";
}

// INPUT DIR, or --center's DIR; the problem, or nothing
std::string import_command(const std::vector<std::string>& positional, const std::vector<std::string>& args,
                           Command& c)
{
    std::string problem = lookup_problem(c.lookup, c.import, args, positional.size());
    if (!problem.empty() || lookup_cuts(c.lookup, positional.size()))
        return problem.empty() ? lookup_place_command(positional, c) : problem;
    if (c.import.place.wanted)
        return place_command(positional, c);
    for (const char* only : {"--size", "--source", "--no-cache", "--cover"})
        if (std::find(args.begin(), args.end(), only) != args.end())
            return std::string(only) + " goes with --center";
    if (positional.size() != 2)
        return positional.size() < 2 ? "INPUT and DIR are needed" : "too many arguments";
    c.what = Command::IMPORT;
    c.import.input = positional[0];
    c.import.dir = positional[1];
    return "";
}

volatile sig_atomic_t g_line_open = 0;  // a progress line lacks its newline: a signal's line starts with one

// SIGINT, SIGTERM, SIGHUP: with nothing of ours on disk, our line and the exit at once; else a stop at the next
// safe point, where the writer cleans up
void on_stop_signal(int sig)
{
    if (disk_work_under_way() || stop_signal() != 0 || folder_written()) {
        ask_to_stop(sig);  // taken at the next safe point, or the one line of the stop already under way
        return;
    }
    const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    const char* parts[] = {g_line_open ? "\n" : "", "orvanel-import: stopped by ", name, ": nothing was written\n"};
    for (const char* p : parts)
        if (write(STDERR_FILENO, p, strlen(p)) < 0)
            break;
    _exit(128 + sig);
}

// A crash (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL) inside a library
// that cannot be isolated (GDAL's network reads, its threads): one line,
// memory its likely cause (a limit met where the library cannot fail
// softly), what became of the folder, and exit status 1, not a death
// without a word.  A reading child (gdal/isolated_read) dies of it as it
// would without us, so that its parent tells the crash.  Only
// async-signal-safe calls here.
pid_t g_main_pid = 0;  // the process that installed the handler
void on_crash_signal(int sig)
{
    if (getpid() != g_main_pid) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    const char* name = sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : sig == SIGABRT ? "SIGABRT"
                     : sig == SIGFPE  ? "SIGFPE"  : "SIGILL";
    const char* folder = disk_work_under_way() ? "; the next import into the folder, or --repair, cleans up after it"
                                               : " and nothing was written";
    const char* parts[] = {g_line_open ? "\n" : "", "orvanel-import: a library it uses crashed (", name,
                           ")", folder, ": most likely out of memory; free some, or raise the limit (ulimit -v)\n"};
    for (const char* p : parts)
        if (write(STDERR_FILENO, p, strlen(p)) < 0)
            break;
    _exit(1);
}

// What standard error shows while an import runs: a progress line of
// tenths ("orvanel-import: reading 10...20...100 %"), ended with a newline
// before any other line, and notices on lines of their own.
struct Terminal {
    std::string what;  // the step of the progress line
    int tenths = 0;    // printed on it
    bool open = false;  // a progress line without its newline yet
};

// end t's progress line, if one is open
void end_line(Terminal& t)
{
    if (t.open)
        fputc('\n', stderr);
    t.open = false;
    g_line_open = 0;
}

// a Report callback: the progress of step what in tenths on t's line
void show_progress(double done, const char* what, void* data)
{
    Terminal& t = *static_cast<Terminal*>(data);
    if (t.what != what) {
        end_line(t);
        t = Terminal{what, 0, true};
        g_line_open = 1;
        fprintf(stderr, "orvanel-import: %s ", what);
    }
    while (t.open && t.tenths < (int)(done * 10 + 1e-9) && t.tenths < 10) {
        ++t.tenths;
        fprintf(stderr, t.tenths == 10 ? "100 %%\n" : "%d...", t.tenths * 10);
        t.open = t.tenths < 10;
        g_line_open = t.open;
    }
    fflush(stderr);
}

// a Report callback: one line of news on a line of its own
void show_notice(const std::string& line, void* data)
{
    Terminal& t = *static_cast<Terminal*>(data);
    end_line(t);
    fprintf(stderr, "orvanel-import: %s\n", line.c_str());
}

// the error line of a failed import: a shortage of memory anywhere (GDAL's included) names the file, not a fault of it
std::string failure_of(const ImportOptions& o, const std::string& error)
{
    std::string at = o.place.wanted ? o.dir : o.input;
    if (CPLGetLastErrorNo() == CPLE_OutOfMemory)
        return at + ": " + OUT_OF_MEMORY;
    return error;
}

// the import and its summary; a stop asked for by a signal ends it with its own line and status
int run_import(ImportOptions o, std::string& out, std::string& err)
{
    Terminal terminal;
    if (!o.report.progress && !o.report.notice)
        o.report = Report{show_progress, show_notice, &terminal};
    ImportResult r;
    std::string error;
    bool ok = false;
    CPLErrorReset();
    try {
        ok = import_terrain(o, r, error);
    } catch (const std::bad_alloc&) {
        error = (o.place.wanted ? o.dir : o.input) + ": " + OUT_OF_MEMORY;
    } catch (const std::system_error& e) {  // no thread to be had (EAGAIN) is a shortage of memory too
        if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory)
            throw;
        error = (o.place.wanted ? o.dir : o.input) + ": " + OUT_OF_MEMORY;
    }
    end_line(terminal);
    if (stop_signal() != 0) {
        err += "orvanel-import: " + one_line(stopped_text(o.dir, ok)) + "\n";
        return 128 + stop_signal();
    }
    if (!ok) {
        err += "orvanel-import: " + one_line(failure_of(o, error)) + "\n";
        return 1;
    }
    out += summary(r);
    return 0;
}

// the place found by name or by a track first, when asked, then the import
int run_lookup_import(const Command& c, std::string& out, std::string& err)
{
    ImportOptions o = c.import;
    std::string error;
    if (!resolve_lookup(c.lookup, o, out, error)) {
        err += "orvanel-import: " + error + "\n";
        return 1;
    }
    return run_import(o, out, err);
}

// --repair: complete an import cut short, then the check of the folder
int run_repair(const std::string& folder, std::string& out, std::string& err)
{
    Terminal terminal;
    std::string error;
    if (!repair_folder(folder, Report{show_progress, show_notice, &terminal}, error)) {
        err += "orvanel-import: " + one_line(error) + "\n";
        return 1;
    }
    return report_folder(folder, out);
}

// The general options GDAL's programs share, taken by GDAL (--config,
// --debug, --help-general...) with its messages collected: args keeps the
// rest.  False when GDAL handled the command itself (status 0) or named a
// bad option (our one line on err, status 2).
bool general_options(int argc, char** argv, std::vector<std::string>& args, std::string& err, int& status)
{
    GdalMessages said;
    argc = GDALGeneralCmdLineProcessor(argc, &argv, 0);
    if (argc < 1) {
        status = argc == 0 ? 0 : 2;
        std::string why = gdal_reason(said);
        if (status == 2)
            err += "orvanel-import: " + (why.empty() ? std::string("a bad general option") : why.substr(2)) + "\n" +
                   synopsis_text() + "see orvanel-import --help\n";
        return false;
    }
    args.assign(argv + 1, argv + argc);
    CSLDestroy(argv);
    return true;
}

// The whole program: --version is ours; GDAL's general options (--config,
// --debug...) are GDAL's, --formats ours again.  Any other exception is
// our one line.  An import reads its rasters in a child process.
int program(int argc, char** argv, std::string& out, std::string& err)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end())
        return run(parse_arguments({"--version"}), out, err);
    end_on_fatal_gdal_error(1);                  // GDAL's own abort on a failed allocation is our line
    CPLPushErrorHandler(CPLQuietErrorHandler);  // a driver that cannot register is no news of ours
    GDALAllRegister();
    CPLPopErrorHandler();
    if (std::find(args.begin(), args.end(), "--formats") != args.end()) {
        Command formats;
        formats.what = Command::FORMATS;
        return run(formats, out, err);
    }
    int status = 0;
    if (!general_options(argc, argv, args, err, status))
        return status;
    try {
        Command c = parse_arguments(args);
        c.import.isolated = true;
        return run(c, out, err);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        err += std::string("orvanel-import: ") + one_line(e.what()) + "\n";
        return 1;
    }
}

}  // namespace

std::string version_text()
{
    return std::string("orvanel-import ") + ORVANEL_VERSION + " (" + GDALVersionInfo("--version") + ")\n";
}

std::string formats_text()
{
    // as GDAL's own list, but only the drivers that open rasters (not the write-only ones)
    std::string text = "Raster formats GDAL can read here:\n";
    for (int i = 0; i < GDALGetDriverCount(); i++) {
        GDALDriverH d = GDALGetDriver(i);
        if (!GDALGetMetadataItem(d, GDAL_DCAP_RASTER, nullptr) || !GDALGetMetadataItem(d, GDAL_DCAP_OPEN, nullptr))
            continue;
        bool create = GDALGetMetadataItem(d, GDAL_DCAP_CREATE, nullptr) != nullptr;
        bool copy = GDALGetMetadataItem(d, GDAL_DCAP_CREATECOPY, nullptr) != nullptr;
        bool virtual_io = GDALGetMetadataItem(d, GDAL_DCAP_VIRTUALIO, nullptr) != nullptr;
        bool subdatasets = GDALGetMetadataItem(d, GDAL_DMD_SUBDATASETS, nullptr) != nullptr;
        std::string mode = std::string(create ? "rw+" : copy ? "rw" : "ro") + (virtual_io ? "v" : "") +
                           (subdatasets ? "s" : "");
        text += std::string("  ") + GDALGetDriverShortName(d) + " -raster- (" + mode + "): " + GDALGetDriverLongName(d) +
                "\n";
    }
    return text;
}

std::string synopsis_text()
{
    return "usage: orvanel-import [--sea-level M|none] [--srs SRS] [--waves IMAGE] [--ground IMAGE] INPUT DIR\n"
           "       orvanel-import --center POSITION | --place NAME | --track FILE.gpx [--size SIZE]\n"
           "                      [--source NAME[=URL]] [--cover worldcover[=URL]|none] [--no-cache] [--geocoder URL] [...] DIR\n"
           "       orvanel-import --check DIR\n"
           "       orvanel-import --repair DIR\n"
           "       orvanel-import --help | --version | --formats | --help-general\n";
}

// the help's words on a placed import's files and on the land cover
static std::string placed_text()
{
    return "  A placed import (--center, or an INPUT with a coordinate system) also writes\n"
           "  place.txt (where it lies, its scale), heights.pgm (16-bit heights),\n"
           "  colors.bmp (a colour per vertex) and heightmap.bmp.aux.xml (its coordinate\n"
           "  system and corners, for GDAL).\n"
           "  --cover worldcover[=URL]|none  the colours of the ground: ESA WorldCover\n"
           "                   10 m 2021, the default with --center from the public\n"
           "                   sources within 60 S .. 84 N (with --source NAME=URL only\n"
           "                   when given); =URL reads the same tiles from a mirror or a\n"
           "                   folder; none, or where there is no cover: a tint by\n"
           "                   altitude in metres\n";
}

// --help: what the program does with INPUT, and how it maps heights
constexpr char USAGE_WHAT[] =
    "\n"
    "Turns band 1 of any raster GDAL reads (GeoTIFF of any type, SRTM .hgt, ASCII grid,\n"
    "PNG, JPEG, BMP...; a colour image as its luminance) into DIR/heightmap.bmp, the\n"
    "257 x 257 height field the program reads, and prints what it did.  INPUT goes\n"
    "to GDAL as it is (/vsizip/..., NETCDF:file:var...; an http:// or https://\n"
    "address through /vsicurl/).  DIR is made if needed; nothing in it changes\n"
    "unless every file could be written, and two imports into one folder take\n"
    "turns (the second waits).\n"
    "\n"
    "  The whole raster is resampled to 257 x 257: averaged where it shrinks (read a\n"
    "  window at a time, so any size fits in memory; from the overview GDAL would\n"
    "  read, when it has overviews), bilinear where it grows.  A raster that is\n"
    "  not square is stretched to the square; the summary gives the two horizontal\n"
    "  scales.  North is at the top of the picture (the far side of the program's\n"
    "  start view) however the raster is stored; a rotated one, or one placed by\n"
    "  ground control points only, is warped north up.\n"
    "  Heights: elevations at or below the sea level become 0..5 (sea), those above it\n"
    "  6..255 linearly, the highest point of the 257 x 257 grid 255.  Without sea the\n"
    "  lowest ground becomes 6, just above the water.  Nodata cells, and those GDAL's\n"
    "  mask marks empty (an alpha band, a mask), become sea when there is sea, else\n"
    "  the lowest ground.  Elevations are in the band's unit, metres when it names\n"
    "  none; an image without georeference is taken as grey levels.\n"
    "\n";

// --help: the options of a raster import
constexpr char USAGE_RASTER_OPTIONS[] =
    "  --sea-level M    elevation of the sea, in the input's unit; default 0 when the\n"
    "                   input goes below 0 (a coast), otherwise none; 'none' forces no sea\n"
    "  --srs SRS        the input's coordinate system, over its own (as gdal_translate's\n"
    "                   -a_srs): EPSG:4326, EPSG:32632, a WKT or PROJ string...;\n"
    "                   without any the horizontal scale is unknown\n";

// --help: the options of a place cut
constexpr char USAGE_PLACE_OPTIONS[] =
    "  --center POSITION  fly over any place: cut a square round this point from a\n"
    "                   public elevation model, in place of INPUT; it needs the\n"
    "                   network the first time only.  POSITION as people write it:\n"
    "                   46.55,7.98  46.55 7.98  46.55N 7.98E  S 33.9 E 18.4\n"
    "                   46°33'N 7°59'E  46°31'48\"N 7°57'36\"E, or a map's address\n"
    "                   holding one (#map=Z/LAT/LON, @LAT,LON,Zz, ?mlat=LAT&mlon=LON);\n"
    "                   latitude first unless the letters say otherwise\n"
    "                   [...] in the synopsis: --sea-level, --waves, --ground\n"
    "  --place NAME     the same round the first place of that name a search service\n"
    "                   finds (OpenStreetMap's Nominatim unless --geocoder URL or\n"
    "                   $ORVANEL_GEOCODER names another with its API); the others are\n"
    "                   printed as --center lines.  One request a second at most,\n"
    "                   answers kept in $XDG_CACHE_HOME/orvanel/names (not with\n"
    "                   --no-cache); the names are © OpenStreetMap contributors\n"
    "                   (ODbL), credited in CREDIT.txt\n"
    "  --track FILE.gpx the square that holds a GPS track (its track points, else its\n"
    "                   route points) with a margin, its side a round figure; the\n"
    "                   track goes into DIR/track.txt in world units.  With INPUT (a\n"
    "                   raster with a coordinate system) the track is put into its grid\n"
    "  --size SIZE      the square's side, 1km .. 500km (m or km); default 20km; its\n"
    "                   257 x 257 vertices lie SIZE/256 apart, north up\n"
    "  --source NAME[=URL]  where the heights come from: glo30 (default; Copernicus DEM,\n"
    "                   30 m), glo90 (90 m) or terrarium (terrain tiles, to 85.05 N/S);\n"
    "                   =URL reads the same layout from a mirror or a local folder\n"
    "  --no-cache       neither read nor keep the cut in $XDG_CACHE_HOME/orvanel\n"
    "                   (~/.cache/orvanel); kept cuts make a second import offline\n"
    "  --cover C        the colours of the ground (colors.bmp): see below\n"
    "  With --center the sea level is 0 m (the sources' heights are above mean sea\n"
    "  level), a tile that does not exist is open sea, and DIR also gets CREDIT.txt,\n"
    "  the source's credit line.\n";

// --help: the textures, the folder commands and the information
constexpr char USAGE_FOLDER_OPTIONS[] =
    "  --waves IMAGE    make waves.bmp, the water texture, from IMAGE (128 x 128)\n"
    "  --ground IMAGE   make ground.bmp from IMAGE (128 x 128); one with a coordinate\n"
    "                   system also colours colors.bmp, warped onto the ground\n"
    "                   without these, a texture DIR lacks gets our sample; one DIR\n"
    "                   already has is kept as it is\n"
    "  --check DIR      check the three files of DIR against the layout the program\n"
    "                   reads; one line per problem, exit status 1 if there is any;\n"
    "                   it also says when an import into DIR was cut short (killed\n"
    "                   while it replaced the files, which may be of two imports then)\n"
    "  --repair DIR     complete such an import, then check DIR; the next import into\n"
    "                   DIR does the same before it writes\n"
    "  --version        the version of orvanel-import and of GDAL\n"
    "  --formats        the raster formats GDAL can read here; --help-general for GDAL's\n"
    "                   other options (--config KEY VALUE, --debug on...)\n";

// --help: the exit statuses
constexpr char USAGE_EXIT[] =
    "\n"
    "Exit status: 0 done, 1 bad input (GDAL's reason ends the one line), a tile that\n"
    "could not be fetched, a file that could not be written, a summary standard\n"
    "output would not take, too little memory (or, with --check, a file that does\n"
    "not fit or an import cut short), 2 wrong arguments.\n";

std::string usage_text()
{
    return synopsis_text() + USAGE_WHAT + USAGE_RASTER_OPTIONS + USAGE_PLACE_OPTIONS + USAGE_FOLDER_OPTIONS +
           placed_text() + USAGE_EXIT;
}

Command parse_arguments(const std::vector<std::string>& args)
{
    Command c;
    std::vector<std::string> positional;
    std::string folder_option;  // --check or --repair
    for (size_t i = 0; i < args.size() && c.problem.empty(); i++) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "--version") {
            c.what = a == "--version" ? Command::VERSION : Command::HELP;
            return c;
        }
        if (a == "--check" || a == "--repair")
            folder_option = a;
        else if (is_lookup_option(a))
            c.problem = i + 1 < args.size() ? take_lookup_option(a, args[++i], c.lookup) : a + " needs a value";
        else if (a.size() > 1 && a[0] == '-')
            c.problem = take_option(args, i, c.import);
        else
            positional.push_back(a);
    }
    if (c.problem.empty())
        c.problem = !folder_option.empty() ? folder_command(folder_option, args, positional, c)
                                           : import_command(positional, args, c);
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
    case Command::FORMATS:
        out += formats_text();
        return 0;
    case Command::CHECK:
        return report_folder(c.folder, out);
    case Command::REPAIR:
        return run_repair(c.folder, out, err);
    case Command::IMPORT:
        return run_lookup_import(c, out, err);
    }
    return 2;
}

void handle_signals()
{
    struct sigaction stop = {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESTART: a wait for the folder's lock ends to look at the stop
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &stop, nullptr);
    // a crash, unless a sanitizer or a debugger's runtime already takes it (its report is worth more)
    struct sigaction crash = {};
    g_main_pid = getpid();
    crash.sa_handler = on_crash_signal;
    sigemptyset(&crash.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
        struct sigaction before = {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL)
            sigaction(sig, &crash, nullptr);
    }
    // a closed pipe or a file size limit: the write fails (EPIPE, EFBIG) and says so in our line
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

int main_of(int argc, char** argv, std::string& out, std::string& err)
{
    try {
        return program(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        try {
            err += std::string("orvanel-import: ") + OUT_OF_MEMORY + "\n";
        } catch (const std::bad_alloc&) {
            // not even the line fits: written as it is, without a string
            const char* parts[] = {"orvanel-import: ", OUT_OF_MEMORY, "\n"};
            for (const char* p : parts)
                if (write(STDERR_FILENO, p, strlen(p)) < 0)
                    break;
        }
        return 1;
    }
}

}  // namespace importer
