// SPDX-License-Identifier: MIT
// terrain.cpp -- the terrain's tables.
#include "terrain/terrain.h"

// Holds the zero-initialised tables and scale values that terrain preparation fills and drawing
// reads.
unsigned char height_map[GRID_VERTS * GRID_VERTS];
bool heights_scaled;
float vertex_heights[GRID_VERTS * GRID_VERTS];
Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
float water_level = WATER_LEVEL;
bool water_shown = true;
float tex_scale;
float lod_divisor;
// At 1, prepare_terrain makes lod_divisor 1 * 20 = 20.
int lod_detail = 1;
