// SPDX-License-Identifier: MIT
// sample_terrain.h -- the deterministic sample data: an island height field and two textures.
//
// Every byte is computed here; nothing is read from anywhere.  The files
// have the plain bottom-up 24-bit layout with 54-byte headers that the
// program reads and that any image viewer opens.
#pragma once

#include "common/bmp_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

constexpr int HEIGHT_SIZE = HEIGHT_FILE_SIDE;    // height field pixels per side
constexpr int TEXTURE_SIZE = FILE_TEXTURE_SIZE;  // texture pixels per side

// well-mixed 32 bits from 32 bits: the integer hash under all the noise
uint32_t mix(uint32_t x);

// height of grid vertex (row, col) of the island, each 0..256; the program
// reads it from pixel `row` of file row `col`
uint8_t island_height(int row, int col);

// grey level of every height-field pixel, index file_row * 257 + pixel
std::vector<uint8_t> island_heights();

// complete file images
std::vector<uint8_t> heightmap_bmp();  // "heightmap.bmp", 198,458 bytes
std::vector<uint8_t> waves_bmp();      // "waves.bmp", 49,206 bytes
std::vector<uint8_t> ground_bmp();     // "ground.bmp", 49,206 bytes

// write the three files into dir; false if a file cannot be written
bool write_sample_files(const std::string& dir);

}  // namespace sample
