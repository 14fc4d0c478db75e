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

// the land cover an import reads
struct CoverChoice {
    bool read = false;
    bool required = false;  // named by the user: a failure ends the import
    std::string base;       // where its tiles are
};

// The land cover to read: the one the user named, or by default with
// --center from the public sources over the map's latitudes; none with
// "none", for an input raster, or where the heights come from elsewhere.
CoverChoice choose_cover(const ImportOptions& opts);

// The whole import.  False with a one-line message naming the file at fault.
bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error);

}  // namespace importer
