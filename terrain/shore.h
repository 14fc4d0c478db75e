// SPDX-License-Identifier: MIT
// shore.h -- shore conditioning of the height field and the height colour ramp.
#pragma once

#include "common/world.h"
#include "math/vecmath.h"

// key colours of the ramp (red, green, blue)
constexpr Vector3 COLOR_LOW = {0.48f, 0.6f, 0.72f};
constexpr Vector3 COLOR_MID = {0.0f, 0.6f, 0.0f};
constexpr Vector3 COLOR_HIGH = {1.0f, 1.0f, 1.0f};

// push all-low cells down and lift the low corners of shore cells to
// SHORE_HEIGHT, in place, cells of rows and columns 0..254 in row order
void condition_shore();

// the shore of a place's world heights (vertex_heights) at its sea level,
// in world units as the bytes' shore is: a cell whose corners all lie at
// most SHORE_LIFT above the water sinks, or rises, to SEA_FLOOR_DEPTH
// below it: the sea floor is flat, as the bytes' is at 0, so the camera
// over the sea rides above the water, never 5.5 units over a deep sea's
// true floor and under the water.  A shore cell's corners below that line
// are lifted to it; the same cells in the same order as condition_shore.
// Nothing without a sea (water_shown false).
constexpr float SHORE_LIFT = 0.005f;       // the bytes' shore: 5 steps against the water's 4.9
constexpr float SEA_FLOOR_DEPTH = 0.245f;  // the bytes' sea floor: at 0, the water 0.245 above
void condition_shore_heights();

// colour of one height byte through the piecewise-linear ramp
Vector3 height_color(unsigned char height);
