// SPDX-License-Identifier: MIT
// sources.h -- the public elevation sources a place is cut from: their names, base URLs, tile names and credit lines.
//
// No GDAL here, so that the web page names the same tiles.  Every public
// address of the product lives in this table (sources.cpp) and nowhere
// else; --source NAME=URL points a source at another base with the same
// layout (a mirror, a local copy, a test's server).
#pragma once

#include "importer/core/placement.h"

#include <string>

namespace place {

// how a source's tiles are laid out
enum class Layout {
    DEGREE,   // one Cloud-Optimized GeoTIFF per one-degree cell, Float32 metres; no file over the open sea
    PYRAMID,  // 256-pixel PNG tiles of Web Mercator, z/x/y, heights coded in red, green and blue
};

struct ElevationSource {
    const char* name;       // as --source takes it
    const char* title;      // for the summary
    Layout layout;
    const char* base_url;   // the public base, ending in '/'
    const char* code;       // DEGREE: the file names' resolution code ("10" for 30 m, "30" for 90 m)
    double cell_metres;     // DEGREE: the cells' north-south size; PYRAMID: 0 (set by the zoom)
    const char* credit;     // the line the source's licence or publisher asks for
};

// the source named name, or null
const ElevationSource* find_source(const std::string& name);

// the names of every source, as "glo30, glo90, terrarium"
std::string source_names();

// the default source's name
const char* default_source();

// the path of a one-degree tile below the base, e.g. "..._N46_00_E007_00_DEM/..._N46_00_E007_00_DEM.tif"
std::string degree_tile_path(const ElevationSource& s, int lat, int lon);

// the path of a pyramid tile below the base: "z/x/y.png"
std::string pyramid_tile_path(int z, int x, int y);

// the path below the base of a tile the source is known to hold (N46 E007 of the
// one-degree models, the pyramid's 0/0/0), to tell a wrong base from the open sea
std::string known_tile_path(const ElevationSource& s);

}  // namespace place

namespace place {

// Why the square cannot be cut from source s (it takes in a pole, or
// reaches past the pyramid's latitudes), or nothing when it can.
std::string square_problem(const ElevationSource& s, const Square& square);

}  // namespace place
