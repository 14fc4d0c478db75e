// SPDX-License-Identifier: MIT
// scale.h -- the place's true vertical scale and its exaggeration, over the world heights.
//
// Where the folder holds a sane place file, one height step is
// height_step_m / metres_per_unit world units (the mean of the x and z
// metres per unit), times the exaggeration, in place of HEIGHT_SCALE;
// height byte 0 (height_base_m metres) stays at world height 0, and the
// full-precision file, where it is present and whole, gives the metres in
// place of the bytes.  Without a place file nothing here changes a thing:
// the bytes times HEIGHT_SCALE, the water at WATER_LEVEL, as always.
//
// Owns place, vertex_metres and exaggeration; set_exaggeration, which
// re-prepares, is in terrain/prepare.h.
#pragma once

#include "terrain/place_file.h"

constexpr float EXAGGERATION_DEFAULT = 1.0f;  // true scale
constexpr double EXAGGERATION_MIN = 0.1;  // as typed: "0.1" is allowed
constexpr double EXAGGERATION_MAX = 20.0;

// the folder's place file as read at load time (.present false: none)
extern PlaceFile place;
// the metres of every vertex, index row * GRID_VERTS + col, while place.present
extern double vertex_metres[];
// the vertical exaggeration; 1 is true scale
extern float exaggeration;

// is x an exaggeration one may ask for (0.1 .. 20; NaN is not)?
bool exaggeration_allowed(double x);

// place.txt, heights.pgm and colors.bmp from the folder of the height
// file height_file_name (the working directory for a bare name) into
// place, vertex_metres and the colour table (terrain/extra_files.h); sets
// heights_scaled when the place file is sane.  A folder path too long
// for the fixed buffer counts as one without these files.
void read_folder_extras(const char* height_file_name);

// vertex_heights and the water plane from vertex_metres at the scale and
// exaggeration; nothing while heights_scaled is false
void scale_vertex_heights();
