// bitmap.h -- bitmap readers and the one-time terrain preparation.
//
// Owns the height field, the vertex colours and the two scale values
// that drawing uses.  All are written once by load_terrain and only
// read afterwards; they stay zero when no height file could be opened.
#pragma once

#include "common/bmp_layout.h"
#include "common/shared.h"
#include "math/vecmath.h"

static_assert(HEIGHT_FILE_SIDE == GRID_VERTS, "the height file holds one pixel per grid vertex");

// height bytes, index row * GRID_VERTS + col
extern unsigned char height_map[GRID_VERTS * GRID_VERTS];
// lit vertex colours (red, green, blue in 0..1), index row * GRID_VERTS + col
extern Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
// grid to texture coordinates: 1/256 once loaded
extern float tex_scale;
// divisor of the split test: lod_detail * 20 once loaded
extern float lod_divisor;
// level-of-detail setting; nothing changes it
extern int lod_detail;

// read a 128 x 128 24-bit bitmap and upload it into textures[slot];
// does nothing when the file cannot be opened
void load_texture_bmp(const char* file_name, int slot);

// read the 257 x 257 height field and run the whole preparation;
// does nothing when the file cannot be opened
void load_terrain(const char* file_name);
