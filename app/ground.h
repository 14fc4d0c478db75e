// SPDX-License-Identifier: MIT
// ground.h -- ground following: the eye height for a camera position.
#pragma once

#include "math/vecmath.h"

constexpr float EYE_RISE = 6.0f;  // above the ground point ...
constexpr float EYE_DROP = 0.5f;  // ... less this: the eye rides 5.5 up

// eye height over the ground below (x, z); y has no effect.  Finite for
// every position, also off the terrain and with no height field loaded.
float ground_height(float x, float y, float z);

// the camera's eye height over the ground below it (ground_height)
void put_camera_on_ground();

// where the vertical line through p meets the plane of cell (row, col)
Vector3 ground_intersect(Vector3 p, int row, int col);
