// SPDX-License-Identifier: MIT
// film.h -- what the entry point calls of the film side: its options, its inputs, the recording or the flight.
#pragma once

#include "film/options.h"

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
