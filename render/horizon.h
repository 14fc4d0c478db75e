// SPDX-License-Identifier: MIT
// horizon.h -- the slopes round the eye below which nearer ground is known to hide everything.
//
// The full turn round the eye is cut into HORIZON_SLICES slices of
// azimuth; each has a horizon, a slope (rise over horizontal distance)
// below which every line of sight in the slice meets drawn ground.  The
// hidden-ground test (render/occlusion.h) raises it by each square of
// ground it keeps and asks it of each node it tests.  Owns the horizon.
#pragma once

constexpr int HORIZON_SLICES = 4096;  // about a pixel's width of azimuth each
constexpr double TURN = 4.0;          // the full turn in turn_angle's units

// The azimuth of the direction (row, col), growing with the angle from
// +row toward +col: 0 up to TURN a turn, a quarter of it a quadrant.  The
// slices need an order of directions, not the arc tangent's angles; a
// span of directions stays a span.  (0, 0) has none.
double turn_angle(double row, double col);

// every slice's horizon at minus infinity, no part of a slice covered
void reset_horizon();

// is the horizon above slope in every slice that the azimuths first..last
// touch (first <= last < first + TURN / 2)?
bool horizon_above(double first, double last, double slope);

// Every line of sight in azimuths first..last meets drawn ground below
// slope: the slices wholly inside are raised to it, and a slice touched
// in part gathers that part with the parts other squares covered before
// it, raised to the least of their slopes once the run of them spans it
// (a part apart from the run is left out).
void raise_horizon(double first, double last, double slope);
