// SPDX-License-Identifier: MIT
// extra_files.h -- the readers of the full-precision heights (heights.pgm) and the ground colours (colors.bmp).
//
// Both hold one value per grid vertex in the picture of heightmap.bmp as
// an image viewer shows it: vertex (row, col) at image column row, image
// line 256 - col from the top.  Each is read whole into scratch first, so
// a file cut short, of another size or another layout changes nothing and
// is taken as absent.
#pragma once

#include "common/folder_files.h"
#include "common/shared.h"

#include <cstdint>

// binary greyscale: "P5", 257 257, maxval 65535, two bytes a value, high byte first
constexpr int HEIGHTS_FILE_MAXVAL = 65535;

// the ground colours, red, green, blue bytes of vertex k at 3k, k = row * GRID_VERTS + col
extern unsigned char file_colors[GRID_VERTS * GRID_VERTS * 3];
// true once a colour file was read whole: color_vertices takes file_colors then
extern bool has_file_colors;

// the values of a 257 x 257 16-bit PGM into values[row * GRID_VERTS + col];
// false, with values untouched, for anything else or a file cut short
bool read_heights_file(const char* file_name, uint16_t* values);

// a 257 x 257 24-bit bottom-up bitmap of the heightmap.bmp layout into
// file_colors and has_file_colors; false, with both untouched, for anything else
bool read_color_file(const char* file_name);
