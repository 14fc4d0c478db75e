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

// colour of one height byte through the piecewise-linear ramp
Vector3 height_color(unsigned char height);
