// SPDX-License-Identifier: MIT
// palette.h -- the ground's colours at the vertices: land-cover classes in the colours of the ground seen from above, or a tint by real altitude.
//
// No GDAL here: the importer colours a cut from its land cover or from
// its heights, the page from its heights, through the same functions.
// Colours are 0xRRGGBB; colors.bmp holds one per vertex, the picture of
// heightmap.bmp (row 0 north at the top).
#pragma once

#include "common/folder_files.h"
#include "importer/core/records.h"

#include <cstdint>
#include <vector>

namespace importer {

constexpr int COVER_NO_CLASS = 0;   // a cell of the cover with no class (open sea, no tile)
constexpr int COVER_SUBCELLS = 3;   // cover cells across one vertex's cell: a vertex blends 3 x 3 of them

// the colour of a land-cover class as the ground looks from above; false for a code with none
bool class_colour(int code, uint32_t& rgb);

// the metres above which snow lies all year at this latitude: about 5,000 m in the tropics, falling towards the poles
double snow_line(double lat);

// The hypsometric tint of ground at `metres` at latitude lat: green
// lowland, brown above about 2,000 m, grey rock, white above the snow
// line; `water` (at or below a sea level) is blue.
uint32_t altitude_tint(double metres, double lat, bool water);

// the tint of every vertex of metres (GRID_SIDE square), at latitude lat, with its sea level when sea
std::vector<uint32_t> tint_colours(const std::vector<double>& metres, double lat, bool sea, double sea_level);

// Each vertex's colour blended from the classes of its COVER_SUBCELLS
// square of cells in classes (GRID_SIDE x COVER_SUBCELLS a side, row 0
// north); a cell with no class weighs with the vertex's fallback colour.
// covered counts the vertices with at least one class under them.
std::vector<uint32_t> cover_colours(const std::vector<uint8_t>& classes, const std::vector<uint32_t>& fallback,
                                    long& covered);

// the colors.bmp file image of GRID_SIDE square colours, row 0 north
std::vector<uint8_t> colors_bmp(const std::vector<uint32_t>& rgb);

}  // namespace importer
