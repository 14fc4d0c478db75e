// SPDX-License-Identifier: MIT
// film.h -- what the entry point calls of the film side: its options, its inputs, the recording or the flight.
#pragma once

#include "film/options.h"

#include <string>

constexpr float TRACK_UNITS_PER_FRAME = 0.5f;  // a track flown without a frame count: grid units a frame
constexpr int MIN_TRACK_FRAMES = 2;            // so that even a track of one point is a flight that ends

// is a film to be recorded (so no banner, no loop)?
bool film_records(const FilmRequest& film);

// In the folder, before the window: checks the output can be made and reads
// the keys or the track the options name.  -1 to go on, else the exit
// status after one line on stderr (2 for a wrong keyframe file).
int prepare_film(const FilmRequest& film);

// After init_scene and the program's callbacks: records the film and
// returns its exit status, or sets up the path's flight and the track's
// line and returns -1 for the GLUT loop to run.
int start_film(const FilmRequest& film);

// the frames that fly a track of `length` grid units at TRACK_UNITS_PER_FRAME
int track_frames(float length);

// Reads track.txt of the working directory into the path as --path track
// does and flies it over `frames` frames (0: at TRACK_UNITS_PER_FRAME) until
// a key or a button takes over.  False with what is wrong, nothing flown.
bool fly_track(int frames, std::string& problem);

// the flight along a path, if one is flying, ends where the camera is
void end_flight();
