// SPDX-License-Identifier: MIT
// place.h -- a place cut from a public elevation source: the tiles under a square fetched, mosaicked and warped to the grid.
#pragma once

#include "importer/core/base_url.h"
#include "importer/core/credit.h"
#include "importer/core/records.h"

#include <string>

namespace importer {

// The place ask names, cut into field (GRID_SIDE square, row 0 north, in
// metres above the geoid), what it is into info and how it was cut into
// cut: from the cache when kept there, else from the source's tiles (one
// VRT mosaic of them, one warp into the centre's azimuthal equidistant
// projection) and then kept.  A tile that does not exist is open sea,
// 0 m.  False with one line naming the URL at fault and GDAL's reason.
bool cut_place(const PlaceRequest& ask, const Report& report, Grid& field, Source& info, PlaceCut& cut,
               std::string& error);

}  // namespace importer
