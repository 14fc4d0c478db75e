// SPDX-License-Identifier: MIT
// options.cpp -- reading the film options and their values, before anything opens.
#include "film/options.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Separates the film's options from the command line before GLUT reads it. take_film_options walks
// argv once, hands each option that carries a value to take_option, and packs what it does not
// consume to the front for the caller. Faults are not printed here: they go into the request's
// problem text, and once one is noted no further valued option is read. Names become absolute
// against the working directory of that moment, so the call has to come before any change of
// directory.
const char FILM_SYNOPSIS[] =
    "       orvanel [DIR] --record OUT [--path PATH] [--frames N] [--fps R] [--size WxH] [--show-track]\n"
    "       orvanel [DIR] --path PATH [--frames N] [--show-track] [GLUT options...]\n";

const char FILM_DESCRIPTION[] =
    "\n"
    "--record OUT draws N frames (--frames, default 300) along the path and writes\n"
    "them: OUT.gif an animated GIF, OUT.mp4 an H.264 film (made by ffmpeg, when\n"
    "installed), OUT/ a folder of numbered PNG frames; then the program ends.\n"
    "--fps R is the film's frame rate (default 20 for a GIF, else 30); --size WxH\n"
    "(or -geometry WxH) its size, even for MP4.  --path is orbit (the default:\n"
    "once round the middle), track (the folder's track.txt) or a file of keys,\n"
    "one \"x z yaw pitch\" a line.  Without --record, --path flies the path in the\n"
    "window, one step a frame; a key or a mouse button gives the controls back.\n"
    "--show-track draws the folder's track.txt over the terrain.  A film that\n"
    "cannot be made ends the program with 1.\n";

namespace {

// name made absolute against the working directory
std::string absolute(const std::string& name)
{
    // An empty name stays empty, so an empty --path still counts as no path.
    if (name.empty() || name[0] == '/')
        return name;
    char here[4096];
    if (!getcwd(here, sizeof here))
        return name;
    return std::string(here) + "/" + name;
}

// a whole number in [low, high] from text, else false
bool read_int(const char* text, int low, int high, int* out)
{
    // end shows where the number stopped: "20fps" stops at the f and is refused, and text without
    // digits leaves end at its start. On failure *out keeps its old value.
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    *out = (int)v;
    return true;
}

// "WxH" into width and height, each MIN_FILM_SIDE .. MAX_FILM_SIDE
bool read_size(const std::string& text, int* width, int* height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // Trailing text fails in the height: "640x480x2" splits at the first x, and "480x2" is no
    // whole number. The width may already be stored when the height is refused.
    return read_int(text.substr(0, x).c_str(), MIN_FILM_SIDE, MAX_FILM_SIDE, width) &&
           read_int(text.substr(x + 1).c_str(), MIN_FILM_SIDE, MAX_FILM_SIDE, height);
}

// -geometry's WxH (its "+X+Y" part dropped), or false
bool read_geometry(const std::string& text, int* width, int* height)
{
    // "800x600+10+20" is cut at index 7 to "800x600"; with no sign, find_first_of gives npos and
    // substr keeps the whole text.
    return read_size(text.substr(0, text.find_first_of("+-")), width, height);
}

// the output's kind from the form of its name: .gif, .mp4, a folder (ends in / or is one)
FilmOutput output_of(const std::string& out)
{
    struct stat st;
    // The folder test comes before the endings, so an existing folder named x.gif is a folder of
    // frames. A trailing slash is enough for one that does not exist yet.
    if (!out.empty() && (out.back() == '/' || (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))))
        return FILM_PNG_FOLDER;
    const size_t dot = out.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : out.substr(dot);
    if (ext == ".gif" || ext == ".GIF")
        return FILM_GIF;
    if (ext == ".mp4" || ext == ".MP4")
        return FILM_MP4;
    return FILM_NONE;
}

// one option and its value (value is null when there is none) into film; false when it is none of ours
bool take_option(const std::string& option, const char* value, FilmRequest& film)
{
    // Every option named here needs a non-null value, which the caller makes sure of. A bad value
    // still returns true, with the fault left in film.problem.
    if (option == "--record") {
        film.out = absolute(value);
        film.output = output_of(film.out);
        if (film.output == FILM_NONE)
            film.problem = "--record " + std::string(value) + ": the name must end in .gif or .mp4, or in / for a folder of PNG frames";
    } else if (option == "--path") {
        // The words orbit and track stay as typed because read_path compares against them; a file
        // of that name can be given as ./orbit.
        film.path = strcmp(value, "orbit") && strcmp(value, "track") ? absolute(value) : value;
    } else if (option == "--frames") {
        if (!read_int(value, 1, MAX_FILM_FRAMES, &film.frames))
            film.problem = "--frames " + std::string(value) + ": give a whole number of frames, 1 to " + std::to_string(MAX_FILM_FRAMES);
    } else if (option == "--fps") {
        if (!read_int(value, 1, MAX_FILM_FPS, &film.fps))
            film.problem = "--fps " + std::string(value) + ": give a whole number of frames a second, 1 to " + std::to_string(MAX_FILM_FPS);
    } else if (option == "--size") {
        if (!read_size(value, &film.width, &film.height))
            film.problem = "--size " + std::string(value) + ": give WIDTHxHEIGHT, each " + std::to_string(MIN_FILM_SIDE) + " to " + std::to_string(MAX_FILM_SIDE);
    } else {
        return false;
    }
    return true;
}

// what is wrong with the options taken together, or ""
std::string check_together(const FilmRequest& film, bool frames_given)
{
    // A size never given is 0x0 and passes, while 641x480 fails on its width.
    if (film.output == FILM_MP4 && (film.width % 2 || film.height % 2))
        return "--record " + film.out + ": an MP4 film needs an even width and height, not " + std::to_string(film.width) + "x" + std::to_string(film.height);
    // frames_given is needed because the frame count alone cannot tell a typed number from the
    // default.
    if (film.output == FILM_NONE && film.path.empty() && frames_given)
        return "--frames needs --record or --path";
    return "";
}

}  // namespace

FilmRequest take_film_options(int& argc, char** argv)
{
    FilmRequest film;
    bool frames_given = false;
    int kept = 1, geometry_width = 0, geometry_height = 0;
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        if (option == "--show-track") {
            film.show_track = true;
            continue;
        }
        const bool has_value = option == "--record" || option == "--path" || option == "--frames" ||
                               option == "--fps" || option == "--size";
        if (has_value && i + 1 >= argc) {
            film.problem = option + " needs a value";
            break;
        }
        if (has_value && film.problem.empty()) {
            frames_given |= option == "--frames";
            take_option(option, argv[i + 1], film);
            i++;
            continue;
        }
        // The size is only noted: option and value both stay in argv for GLUT.
        if (option == "-geometry" && i + 1 < argc)
            read_geometry(argv[i + 1], &geometry_width, &geometry_height);
        argv[kept++] = argv[i];
    }
    argc = kept;
    // kept never exceeds the old argc, so this writes at most to the slot of argv's own
    // terminator.
    argv[argc] = nullptr;
    if (film.output != FILM_NONE && film.width == 0) {  // a film takes the window's size from GLUT's option too
        film.width = geometry_width;
        film.height = geometry_height;
    }
    // Zero can only mean not given, since read_int refuses an --fps below 1.
    if (film.fps == 0)
        film.fps = film.output == FILM_GIF ? DEFAULT_GIF_FPS : DEFAULT_FILM_FPS;
    // Runs after the size is settled, so that an odd width from -geometry is caught for MP4 too.
    if (film.problem.empty())
        film.problem = check_together(film, frames_given);
    return film;
}
