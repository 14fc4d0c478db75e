// SPDX-License-Identifier: MIT
// place.h -- a place cut from a public elevation source: the tiles under a square fetched, mosaicked and warped to the grid.
#pragma once

#include "importer/core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

constexpr char CREDIT_FILE_NAME[] = "CREDIT.txt";  // beside the three files of a place; the program ignores it

// The place ask names, cut into field (GRID_SIDE square, row 0 north, in
// metres above the geoid), what it is into info and how it was cut into
// cut: from the cache when kept there, else from the source's tiles (one
// VRT mosaic of them, one warp into the centre's azimuthal equidistant
// projection) and then kept.  A tile that does not exist is open sea,
// 0 m.  False with one line naming the URL at fault and GDAL's reason.
bool cut_place(const PlaceRequest& ask, const Report& report, Grid& field, Source& info, PlaceCut& cut,
               std::string& error);

// the base URL or folder of --source NAME=URL, ending in '/'; false with what is wrong
bool take_base_url(const std::string& url, std::string& base, std::string& problem);

// the bytes of CREDIT_FILE_NAME for a cut
std::vector<uint8_t> credit_file(const PlaceCut& cut);

}  // namespace importer
