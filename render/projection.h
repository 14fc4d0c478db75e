// SPDX-License-Identifier: MIT
// projection.h -- the frame's perspective: its field of view, its planes and the window's shape.
#pragma once

constexpr double FIELD_OF_VIEW = 45.0;  // vertical, degrees
constexpr double NEAR_PLANE = 2.0;
constexpr double FAR_PLANE = 500.0;

// the projection's width over height, as app/window's reshape_window last
// set it; the hidden-ground test reads it
extern double view_aspect;
