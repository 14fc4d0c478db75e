// SPDX-License-Identifier: MIT
// georef.cpp -- a grid's coordinate system, geotransform and centre, and the PAM side file that places heightmap.bmp.
#include "importer/gdal/georef.h"

#include "importer/core/place_file.h"
#include "importer/core/text.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <algorithm>

namespace importer {

namespace {

// the WKT and PROJ string of srs into where
void describe_srs(OGRSpatialReferenceH srs, GridPlace& where)
{
    // Both start null so that an export that yields nothing becomes an empty string below instead
    // of a read through a stray pointer.
    char* wkt = nullptr;
    char* proj = nullptr;
    OSRExportToWkt(srs, &wkt);
    OSRExportToProj4(srs, &proj);
    where.wkt = wkt ? wkt : "";
    where.proj = proj ? proj : "";
    // GDAL allocated both strings, so they go back through CPLFree, which takes null; where holds
    // its own copies by now.
    CPLFree(wkt);
    CPLFree(proj);
    while (!where.proj.empty() && where.proj.back() == ' ')
        where.proj.pop_back();
}

// the latitude and longitude of point (x, y) of srs into where's centre; false when it cannot be had
bool centre_of(OGRSpatialReferenceH srs, double x, double y, GridPlace& where)
{
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    // EPSG:4326 puts latitude first by definition; without this order x would come back as the
    // latitude and the centre's two values would be swapped.
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(srs, wgs84);
    // The transform overwrites x and y in place; they are this function's own copies, so the
    // caller's point stays as it was.
    bool ok = ct && OCTTransform(ct, 1, &x, &y, nullptr);
    if (ok) {
        where.centre_known = true;
        where.centre_lon = x;
        where.centre_lat = y;
    }
    if (ct)
        OCTDestroyCoordinateTransformation(ct);
    OSRDestroySpatialReference(wgs84);
    return ok;
}

}  // namespace

std::string square_projection(const place::LatLon& c)
{
    return square_crs(c);
}

void square_geotransform(const place::Square& sq, double* gt)
{
    GridPlace where = square_place(sq);
    std::copy(where.gt, where.gt + 6, gt);
}

GridPlace place_of_square(const place::Square& sq)
{
    GridPlace where = square_place(sq);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, where.proj.c_str()) == OGRERR_NONE) {
        // Kept aside because describe_srs replaces where.proj with GDAL's own export of the same
        // system.
        std::string proj = where.proj;
        describe_srs(srs, where);
        where.proj = proj;  // as the cut's warp takes it
    } else {
        where.known = false;
    }
    OSRDestroySpatialReference(srs);
    return where;
}

GridPlace place_of_raster(const Source& input)
{
    GridPlace where;
    if (input.srs_wkt.empty() || !input.georeferenced)
        return where;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, input.srs_wkt.c_str()) == OGRERR_NONE) {
        where.known = true;
        describe_srs(srs, where);
        const double* e = input.extent;  // west, east, south, north
        // The origin is the grid's outer north-west corner, and the row step is negative because
        // row 0 is north: with south 0 and north 400 it is -400 / GRID_SIDE, so GRID_SIDE rows
        // down y is 400 - 400 = 0.
        double g[6] = {e[0], (e[1] - e[0]) / GRID_SIDE, 0, e[3], 0, -(e[3] - e[2]) / GRID_SIDE};
        for (int i = 0; i < 6; i++)
            where.gt[i] = g[i];
        // The result may be ignored: without a centre the grid still has its system and
        // geotransform, and centre_known is simply not set here.
        centre_of(srs, (e[0] + e[1]) / 2, (e[2] + e[3]) / 2, where);
    }
    OSRDestroySpatialReference(srs);
    return where;
}

std::vector<uint8_t> georef_file(const GridPlace& where)
{
    // the axis order GDAL's readers take: as the geotransform's x and y
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, where.wkt.c_str());
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    int n = 0;
    // The array belongs to srs, so it must be turned into text before srs is destroyed.
    const int* axes = OSRGetDataAxisToSRSAxisMapping(srs, &n);
    std::string mapping;
    // A system with latitude first gives "2,1", one with easting first "1,2".
    for (int i = 0; i < n; i++)
        mapping += (i ? "," : "") + std::to_string(axes[i]);
    OSRDestroySpatialReference(srs);
    // WKT is full of double quotes, which XML escaping turns into entities; -1 takes the length up
    // to the terminating null.
    char* escaped = CPLEscapeString(where.wkt.c_str(), -1, CPLES_XML);
    std::string text = "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"" + mapping + "\">" + escaped + "</SRS>\n";
    CPLFree(escaped);
    const double* g = where.gt;
    // Seventeen significant digits bring each double back exactly when the text is parsed.
    text += fmt("  <GeoTransform> %.17g, %.17g, %.17g, %.17g, %.17g, %.17g</GeoTransform>\n</PAMDataset>\n", g[0],
                g[1], g[2], g[3], g[4], g[5]);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace importer
