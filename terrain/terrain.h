// SPDX-License-Identifier: MIT
// terrain.h -- the prepared terrain's tables.
//
// Owns the height field, the world heights, the vertex colours, the water
// plane and the two scale values that drawing uses.  All are written at
// start-up (the height file is read by terrain/bitmap, then terrain/prepare
// runs every pass), and again only when set_exaggeration (terrain/scale.h)
// re-prepares a folder with a place file; they stay zero when no height
// file could be opened.
#pragma once

#include "common/shared.h"
#include "math/vecmath.h"

// height bytes, index row * GRID_VERTS + col
extern unsigned char height_map[GRID_VERTS * GRID_VERTS];
// true when the world heights come from the place file's scale
// (vertex_heights); false: the height bytes times HEIGHT_SCALE, as always
extern bool heights_scaled;
// world height of every vertex while heights_scaled, index row * GRID_VERTS + col
extern float vertex_heights[GRID_VERTS * GRID_VERTS];
// lit vertex colours (red, green, blue in 0..1), index row * GRID_VERTS + col
extern Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
// world height of the water plane: WATER_LEVEL but for a place's sea level
extern float water_level;
// false when the place file says there is no sea: no water is drawn
extern bool water_shown;
// grid to texture coordinates: 1/256 once prepared
extern float tex_scale;
// divisor of the split test: lod_detail * 20 once prepared
extern float lod_divisor;
// level-of-detail setting; nothing changes it
extern int lod_detail;

// the world height of vertex (row, col) that drawing, lighting, ground
// following and the edge errors read: without a place file exactly the
// float of the byte times HEIGHT_SCALE
inline float world_height(int row, int col)
{
    int k = row * GRID_VERTS + col;
    return heights_scaled ? vertex_heights[k] : (float)(height_map[k] * HEIGHT_SCALE);
}
