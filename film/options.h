// SPDX-License-Identifier: MIT
// options.h -- the film options of the command line: --record, --path, --frames, --fps, --size, --show-track.
#pragma once

#include <string>

constexpr int DEFAULT_FILM_FRAMES = 300;
constexpr int DEFAULT_FILM_FPS = 30;
constexpr int DEFAULT_GIF_FPS = 20;  // a GIF's delays count hundredths: 5 each, evenly
constexpr int MAX_FILM_FRAMES = 100000;
constexpr int MAX_FILM_FPS = 100;  // a GIF's delays count hundredths of a second
constexpr int MIN_FILM_SIDE = 16;
constexpr int MAX_FILM_SIDE = 4096;

// what a film's output is, from the form of its name
enum FilmOutput { FILM_NONE, FILM_GIF, FILM_MP4, FILM_PNG_FOLDER };

// What the command line asks of the film side, taken out of the arguments.
struct FilmRequest {
    FilmOutput output = FILM_NONE;  // FILM_NONE: no --record
    std::string out;                // absolute: it must hold after entering the folder
    std::string path = "";          // "", "orbit", "track" or a keyframe file (absolute)
    int frames = DEFAULT_FILM_FRAMES;
    int fps = 0;                    // 0: the output's default
    int width = 0, height = 0;      // the film's size; 0: the window's own
    bool show_track = false;
    std::string problem;            // a wrong command line: what is wrong, else ""
};

// Takes the film options out of argv (argc shrinks; argv[argc] stays the
// null pointer) and, for a recording, reads -geometry WxH, which stays for
// GLUT, as the film's size unless --size gives one.  Relative names are made absolute against the working
// directory.  problem says what is wrong with them, if anything.
FilmRequest take_film_options(int& argc, char** argv);

// the film options' lines for --help
extern const char FILM_SYNOPSIS[];
extern const char FILM_DESCRIPTION[];
