// SPDX-License-Identifier: MIT
// bitmap.h -- the byte-wise readers of the texture files and the height file.
//
// Nothing of a header is validated: the bytes are taken by the fixed
// layout of common/bmp_layout.h whatever the file claims to be.
#pragma once

#include "common/bmp_layout.h"
#include "common/shared.h"

static_assert(HEIGHT_FILE_SIDE == GRID_VERTS, "the height file holds one pixel per grid vertex");

// read a 128 x 128 24-bit bitmap and upload it into textures[slot];
// does nothing when the file cannot be opened or is a folder
void load_texture_bmp(const char* file_name, int slot);

// read the 257 x 257 height field into height_map (terrain/terrain.h);
// false, with nothing read, when the file cannot be opened or is a folder
bool read_height_file(const char* file_name);

// read the height field, then the place file, the full-precision heights
// and the colour file in its folder (read_folder_extras, terrain/scale.h),
// then prepare_terrain (terrain/prepare.h); does nothing when the height
// file cannot be opened or is a folder
void load_terrain(const char* file_name);
