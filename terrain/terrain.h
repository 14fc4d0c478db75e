// SPDX-License-Identifier: MIT
// terrain.h -- the prepared terrain's tables.
//
// Owns the height field, the vertex colours and the two scale values
// that drawing uses.  All are written once at start-up (the height file
// is read by terrain/bitmap, then terrain/prepare runs every pass) and
// only read afterwards; they stay zero when no height file could be opened.
#pragma once

#include "common/shared.h"
#include "math/vecmath.h"

// height bytes, index row * GRID_VERTS + col
extern unsigned char height_map[GRID_VERTS * GRID_VERTS];
// lit vertex colours (red, green, blue in 0..1), index row * GRID_VERTS + col
extern Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
// grid to texture coordinates: 1/256 once prepared
extern float tex_scale;
// divisor of the split test: lod_detail * 20 once prepared
extern float lod_divisor;
// level-of-detail setting; nothing changes it
extern int lod_detail;
