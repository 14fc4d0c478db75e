// SPDX-License-Identifier: MIT
// heights_file.h -- the full-precision heights: a 16-bit binary PGM of the grid, its value 0 and step in metres.
//
// No GDAL here: the importer and the page write the same file.  The
// picture is heightmap.bmp's (row 0 north at the top), so vertex (row,
// col) is the same pixel in both; metres = base + value x step.
#pragma once

#include "common/folder_files.h"
#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

constexpr int HEIGHTS_MAX_VALUE = 65535;
constexpr double HEIGHTS_COARSEST_STEP = 0.25;  // metres; finer for ranges that fit

// what the values of heights.pgm are in metres
struct HeightsScale {
    double base_m = 0;  // metres of value 0
    double step_m = HEIGHTS_COARSEST_STEP;
};

// The finest power-of-two step, 0.25 m or finer, whose 65536 values cover
// lowest .. highest (coarser only past 16 km of range), and a base on a
// whole step at or below lowest.  Powers of two keep base and step exact
// in the text file.
HeightsScale heights_scale(double lowest, double highest);

// The PGM file (P5, GRID_SIDE square, maxval 65535, big-endian) of metres
// (GRID_SIDE square, row 0 north) under s; NaN cells take `blank` metres.
std::vector<uint8_t> heights_pgm(const std::vector<double>& metres, const HeightsScale& s, double blank);

// The values of a binary 16-bit PGM file, rows top down; false with what is wrong.
bool read_heights_pgm(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint16_t>& values,
                      std::string& problem);

}  // namespace importer
