// SPDX-License-Identifier: MIT
// cover.h -- the colours of the ground from a land-cover map or an image: its tiles found, one mosaic, one warp onto the grid.
//
// The land cover is read as the heights are: its 3 x 3 degree tiles are
// looked up one by one (a tile the server does not have is no cover
// there; a refusal or no answer ends it), the present ones go into one
// VRT mosaic at the overview the vertices' spacing needs, read through
// /vsicurl/ with range requests, and the mosaic is warped once, by the
// most common class (mode), onto COVER_SUBCELLS x COVER_SUBCELLS cells of
// each vertex, in the square's own projection.  The classes are kept in
// the cache beside the cut.
#pragma once

#include "importer/core/placement.h"
#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

constexpr char COVER_NAME[] = "worldcover";  // as --cover takes it
constexpr char COVER_TITLE[] = "ESA WorldCover 10 m 2021 (v200)";
constexpr char COVER_BASE_URL[] = "https://esa-worldcover.s3.eu-central-1.amazonaws.com/v200/2021/map/";
constexpr char COVER_CREDIT[] = "ESA WorldCover project 2021 / Contains modified Copernicus Sentinel data (2021) "
                                "processed by ESA WorldCover consortium";
constexpr double COVER_SOUTH = -60;  // the map's latitudes
constexpr double COVER_NORTH = 84;
constexpr int COVER_TILE_DEGREES = 3;

// the file name of the cover tile whose south-west corner is (lat, lon), multiples of 3 degrees
std::string cover_tile_name(int lat, int lon);

// does the square lie within the map's latitudes?
bool within_cover(const place::Square& sq);

// The cover's classes under the square: GRID_SIDE x COVER_SUBCELLS cells
// a side, row 0 north, COVER_NO_CLASS where there is none; from the cache
// when kept there (use_cache), else from the tiles below base, then kept.
// What was read goes into c.  False with one line naming the URL at fault.
bool read_cover(const place::Square& sq, const std::string& base, bool use_cache, const Report& report,
                std::vector<uint8_t>& classes, Colouring& c, std::string& error);

// An image with a coordinate system warped (bilinear) onto the grid where
// lies, GRID_SIDE square: its colours (a grey image as grey), row 0 north.
// False with the reason when it cannot (no coordinate system, not readable).
bool image_colours(const std::string& path, const GridPlace& where, std::vector<uint32_t>& rgb, std::string& error);

}  // namespace importer
