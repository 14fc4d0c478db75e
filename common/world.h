// SPDX-License-Identifier: MIT
// world.h -- the sizes and scales of the terrain's world, shared by the program and the importer.
//
// The program builds its world from these; the importer maps elevations
// into the same heights and reports the world's scale from the same
// figures.  Only constants live here, and nothing of ours is included.
#pragma once

// grid size: 257 x 257 vertices, 256 x 256 cells
constexpr int GRID_VERTS = 257;
constexpr int GRID_CELLS = 256;

constexpr double HEIGHT_SCALE = 0.05;  // world units per height step
constexpr int HEIGHT_TOP = 255;        // the highest height a byte holds
constexpr double WORLD_HEIGHT = HEIGHT_TOP * HEIGHT_SCALE;  // 12.75 units: the tallest the terrain can be

constexpr float WATER_LEVEL = 0.245f;  // world height of the water plane, 4.9 height steps
// A corner at or below this height is low: shore conditioning sinks cells
// whose corners are all low and lifts the low corners of shore cells to it,
// just above the water plane.
constexpr unsigned SHORE_HEIGHT = 5;
