// SPDX-License-Identifier: MIT
// mosaic.h -- the tiles under a square as one VRT mosaic in /vsimem/, for one warp onto the vertices.
#pragma once

#include "importer/core/placement.h"

#include <string>
#include <vector>

namespace importer {

// one tile under the square: where it is, where it goes, whether it is there
struct TileRef {
    std::string url;    // as the user would fetch it
    std::string path;   // as GDAL opens it
    int lat = 0, lon = 0;       // DEGREE: south-west degree as placed
    int shift = 0;              // degrees east of where its name puts it
    place::PyramidTile pyramid;  // PYRAMID: its number
};

// a one-degree tile as opened: its size and its geotransform as placed, at the level read
struct OpenedTile {
    const TileRef* ref = nullptr;
    int width = 0, height = 0;
    double gt[6] = {0, 0, 0, 0, 0, 0};
    std::string wkt;
    int level = -1;     // the overview read (OVERVIEW_LEVEL), -1 for the full resolution
    int reduction = 1;  // its cells across one of the full resolution's
};

// The mosaic of the opened one-degree tiles over every degree of all,
// absent tiles 0 m, written below stem in /vsimem/; the last of files is
// the mosaic, every one of files is to be removed.  False when GDAL cannot.
bool degree_mosaic(const std::vector<TileRef>& all, const std::vector<OpenedTile>& tiles, const std::string& stem,
                   std::vector<std::string>& files);

// The mosaic of the present pyramid tiles of all: one band of metres
// summed from each tile's colours, absent tiles 0 m, written below stem
// as degree_mosaic's is.
bool pyramid_mosaic(const std::vector<TileRef>& all, const std::vector<const TileRef*>& present,
                    const std::string& stem, std::vector<std::string>& files);

}  // namespace importer
