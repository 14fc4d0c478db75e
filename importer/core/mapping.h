// SPDX-License-Identifier: MIT
// mapping.h -- elevations to the program's heights: the sea level, the height mapping, the file images, the world's scale.
//
// No GDAL here: the importer and the web page both turn a grid of
// elevations into the three files through these functions, so a place
// flown in the browser gets the very heights the importer writes.
#pragma once

#include "importer/core/records.h"

#include <cstdint>
#include <vector>

namespace importer {

// the count and range of valid cells
struct RangeCount {
    long valid = 0;
    double lowest = 0;
    double highest = 0;
};

// add the valid (not NaN) cells of cells[0 .. n - 1] to the count and range
void count_row(RangeCount& range, const float* cells, int n);

// What a place cut (GRID_SIDE square, metres above the geoid, ground_size
// metres a side) is as an input, for the mapping and the summary: its sea
// is at 0 m, its range the field's.  path names it.
Source cut_source(const Grid& field, const std::string& path, double ground_size);

// the sea level and the range to map, from the input's full range and the resampled grid
Mapping choose_mapping(const Source& input, const Grid& field, const ImportOptions& opts);

// elevation to height under m: sea 0..5, land 6..255; NaN to 5 with sea, else 6
uint8_t height_of(float elevation, const Mapping& m);

// heights of the whole field (picture order) under m
std::vector<uint8_t> map_heights(const Grid& field, const Mapping& m);

// scale of the world for this input and mapping
WorldScale scale_of(const Source& input, const Mapping& m);

// The field (GRID_SIDE square, north up) read from result.input mapped
// under opts into result: the mapping, the heights with their counts of
// sea and empty cells, and the world's scale.
void map_field(const Grid& field, const ImportOptions& opts, ImportResult& result);

// the heightmap file image: grey pixels, the picture's bottom row stored first
std::vector<uint8_t> heightmap_bmp(const std::vector<uint8_t>& heights);

// a texture file image from three FILE_TEXTURE_SIZE-square channels, picture order
std::vector<uint8_t> texture_bmp(const std::vector<Grid>& rgb);

}  // namespace importer
