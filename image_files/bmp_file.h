// SPDX-License-Identifier: MIT
// bmp_file.h -- writing plain bottom-up 24-bit bitmaps, the layout the program reads.
//
// Shared by the sample generator, the importer and the tests, so that
// every file we make has the one header the program expects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bmp {

// the 54-byte header of a bottom-up 24-bit bitmap of width x height with
// no colour table and no compression
std::vector<uint8_t> header(int width, int height);

// A whole file: rgb(x, y) gives 0xRRGGBB of pixel x of stored row y (row 0
// is the bottom row of the picture); each row is padded with zero bytes
// to a multiple of 4.
std::vector<uint8_t> file(int width, int height, const std::function<uint32_t(int x, int y)>& rgb);

// grey pixels: every byte of pixel x of stored row y is grey(x, y)
std::vector<uint8_t> grey_file(int width, int height, const std::function<uint8_t(int x, int y)>& grey);

}  // namespace bmp
