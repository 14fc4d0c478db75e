// SPDX-License-Identifier: MIT
// sources.cpp -- the table of public elevation sources and their tile names.
#include "importer/core/sources.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace place {

namespace {

// the credit line of the 30 m and 90 m models, which their licence asks for whenever the data is used or modified
#define WORLDDEM_CREDIT(N)                                                                                        \
    "produced using Copernicus WorldDEM-" N " \xC2\xA9 DLR e.V. 2010-2014 and \xC2\xA9 Airbus Defence and Space " \
    "GmbH 2014-2018 provided under COPERNICUS by the European Union and ESA; all rights reserved"

// One row per public source, from which the functions below look up names and build tile paths and
// refusals. Row order matters: the first row is what default_source() returns, and source_names()
// lists the rows as they stand. Each base URL ends in a slash because the tile paths are built
// without a leading one.
const ElevationSource SOURCES[] = {
    {"glo30", "Copernicus DEM GLO-30 (30 m, one-degree tiles)", Layout::DEGREE,
     "https://copernicus-dem-30m.s3.amazonaws.com/", "10", 30, WORLDDEM_CREDIT("30")},
    {"glo90", "Copernicus DEM GLO-90 (90 m, one-degree tiles)", Layout::DEGREE,
     "https://copernicus-dem-90m.s3.amazonaws.com/", "30", 90, WORLDDEM_CREDIT("90")},
    {"terrarium", "the terrain-tile pyramid in Terrarium encoding (Web Mercator, zoom 0-15)", Layout::PYRAMID,
     "https://s3.amazonaws.com/elevation-tiles-prod/terrarium/", "", 0,
     // the tiles' own attribution document names every source and the credit line each asks for
     "Terrain Tiles (Terrarium encoding), compiled from public elevation data: 3DEP (formerly NED), GMTED2010 and "
     "SRTM courtesy of the U.S. Geological Survey; ETOPO1 of the U.S. National Oceanic and Atmospheric "
     "Administration; EU-DEM, produced using Copernicus data funded by the European Union; ArcticDEM; and the "
     "national models of Australia, Austria, Canada, Mexico, New Zealand, Norway and the United Kingdom. The credit "
     "line each source requires: https://github.com/tilezen/joerd/blob/master/docs/attribution.md"},
};

#undef WORLDDEM_CREDIT

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and must not be freed.
const ElevationSource* find_source(const std::string& name)
{
    for (const ElevationSource& s : SOURCES)
        if (name == s.name)
            return &s;
    return nullptr;
}

std::string source_names()
{
    std::string names;
    // names is empty only before the first row, so the separator goes between names and never at
    // either end.
    for (const ElevationSource& s : SOURCES)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

const char* default_source() { return SOURCES[0].name; }

// Meant for DEGREE rows, whose code goes into the name. The sign picks the hemisphere letter and
// the digits are the magnitude, so lat -5, lon 7 gives S05 and E007, while zero counts as N and E.
std::string degree_tile_path(const ElevationSource& s, int lat, int lon)
{
    char stem[96];
    snprintf(stem, sizeof stem, "Copernicus_DSM_COG_%s_%c%02d_00_%c%03d_00_DEM", s.code, lat < 0 ? 'S' : 'N',
             std::abs(lat), lon < 0 ? 'W' : 'E', std::abs(lon));
    // The stem is used twice, since each tile sits in a folder of its own name.
    return std::string(stem) + "/" + stem + ".tif";
}

std::string pyramid_tile_path(int z, int x, int y)
{
    return std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

std::string known_tile_path(const ElevationSource& s)
{
    // At zoom 0 the pyramid is a single tile, so 0/0/0 is its only possible choice there.
    return s.layout == Layout::DEGREE ? degree_tile_path(s, 46, 7) : pyramid_tile_path(0, 0, 0);
}

}  // namespace place

namespace place {

std::string square_problem(const ElevationSource& s, const Square& square)
{
    char buf[400];
    std::string where = describe(square.centre) + " (" + describe_length(square.size) + " square)";
    // Tested first and for both layouts; the sign of the result tells which pole.
    if (int pole = pole_inside(square)) {
        snprintf(buf, sizeof buf,
                 "the square round %s takes in the %s Pole, where the projection round its centre cannot be cut "
                 "from tiles; move the centre away from the pole or make the square smaller",
                 where.c_str(), pole > 0 ? "North" : "South");
        return buf;
    }
    double reach = farthest_latitude(square);
    // Only the pyramid has this limit, and a reach exactly on it passes. reach is signed, south
    // negative, so -86.2 is compared as 86.2 and printed as "86.20 S".
    if (s.layout == Layout::PYRAMID && std::fabs(reach) > MERCATOR_LIMIT) {
        snprintf(buf, sizeof buf,
                 "%s covers latitudes %.2f S to %.2f N only, and the square round %s reaches %.2f %s; use glo30 "
                 "or glo90 there",
                 s.name, MERCATOR_LIMIT, MERCATOR_LIMIT, where.c_str(), std::fabs(reach), reach < 0 ? "S" : "N");
        return buf;
    }
    return "";
}

}  // namespace place
