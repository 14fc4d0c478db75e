// SPDX-License-Identifier: MIT
// georef.h -- where the written grid lies: a place's square or a raster's extent, and heightmap.bmp's georeferencing for GDAL.
#pragma once

#include "importer/core/placement.h"
#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// beside heightmap.bmp: GDAL's side file of its coordinate system and geotransform
constexpr char GEOREF_FILE_NAME[] = "heightmap.bmp.aux.xml";

// the azimuthal equidistant projection round a square's centre, on WGS 84, in metres (as the cut's warp takes it)
std::string square_projection(const place::LatLon& centre);

// a square's geotransform in its projection: cell centres on the vertices, row 0 north
void square_geotransform(const place::Square& sq, double* gt);

// where a place's square lies
GridPlace place_of_square(const place::Square& sq);

// where a raster's grid lies, when it has a coordinate system and a ground size in metres
GridPlace place_of_raster(const Source& input);

// the side file's bytes: a PAM dataset of the coordinate system and geotransform
std::vector<uint8_t> georef_file(const GridPlace& where);

}  // namespace importer
