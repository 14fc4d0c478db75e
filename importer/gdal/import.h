// SPDX-License-Identifier: MIT
// import.h -- the whole import: an elevation raster (and optional images) into the three bitmaps the program reads.
//
// GDAL reads the cells a window at a time and raster.cpp averages each
// into the grid, north up (raster.h); mapping.cpp picks the height mapping
// and lays the bytes out as the program expects (mapping.h); folder.cpp
// writes them so that a failed or concurrent run leaves the target folder
// whole (folder.h); summary.cpp says what was done (summary.h).  The
// records they pass between them are in records.h.
#pragma once

#include "importer/core/records.h"

#include <string>

namespace importer {

// The whole import.  False with a one-line message naming the file at fault.
bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error);

}  // namespace importer
