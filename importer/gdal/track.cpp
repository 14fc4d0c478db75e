// SPDX-License-Identifier: MIT
// track.cpp -- GPX track points read with GDAL's GPX driver and put into a cut's grid or, with PROJ through OGR, a raster's.
//
// A cut's grid is the azimuthal equidistant projection of its centre,
// worked out without GDAL (importer/core/track_file, which the page shares),
// so that both put a track's points at the same vertices.  A raster's grid
// covers its whole extent with 257 cells a side, vertex i at the centre
// of cell i: a point at fraction f of the extent is at f * 257 - 0.5.
#include "importer/gdal/track.h"

#include "importer/core/records.h"
#include "importer/core/text.h"
#include "importer/gdal/gdal_messages.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// the points of one layer of a GPX file, in order
void layer_points(GDALDatasetH ds, const char* layer, std::vector<place::LatLon>& points)
{
    OGRLayerH l = GDALDatasetGetLayerByName(ds, layer);
    if (!l)
        return;
    OGR_L_ResetReading(l);
    while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g && !OGR_G_IsEmpty(g))
            points.push_back({OGR_G_GetY(g, 0), OGR_G_GetX(g, 0)});
        OGR_F_Destroy(f);
    }
}

// a coordinate system from a definition GDAL takes, longitude first; null when it takes none
OGRSpatialReferenceH srs_of(const std::string& definition)
{
    OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(s, definition.c_str()) != OGRERR_NONE) {
        OSRDestroySpatialReference(s);
        return nullptr;
    }
    OSRSetAxisMappingStrategy(s, OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

// the points from WGS 84 into to's coordinates, x and y; false when a point will not go
bool project(const std::vector<place::LatLon>& points, OGRSpatialReferenceH to, std::vector<double>& x,
             std::vector<double>& y)
{
    OGRSpatialReferenceH wgs = srs_of("EPSG:4326");
    OGRCoordinateTransformationH ct = wgs && to ? OCTNewCoordinateTransformation(wgs, to) : nullptr;
    x.resize(points.size());
    y.resize(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        x[i] = points[i].lon;
        y[i] = points[i].lat;
    }
    bool ok = ct && OCTTransform(ct, (int)points.size(), x.data(), y.data(), nullptr);
    for (size_t i = 0; ok && i < points.size(); i++)
        ok = std::isfinite(x[i]) && std::isfinite(y[i]);
    if (ct)
        OCTDestroyCoordinateTransformation(ct);
    if (wgs)
        OSRDestroySpatialReference(wgs);
    return ok;
}

// the raster's coordinate system (srs over its own) and north-up extent; false with why
bool raster_frame(GDALDatasetH ds, const std::string& raster, const std::string& srs, OGRSpatialReferenceH& s,
                  double (&gt)[6], std::string& error)
{
    const char* own = GDALGetProjectionRef(ds);
    std::string definition = !srs.empty() ? srs : own ? own : "";
    s = definition.empty() ? nullptr : srs_of(definition);
    if (!s) {
        error = raster + ": --track needs a raster with a coordinate system (give one with --srs)";
        return false;
    }
    if (GDALGetGeoTransform(ds, gt) != CE_None || gt[2] != 0 || gt[4] != 0 || gt[1] == 0 || gt[5] == 0) {
        error = raster + ": --track needs a raster placed north up by a geotransform (not rotated, not by GCPs)";
        return false;
    }
    return true;
}

}  // namespace

bool read_gpx(const std::string& path, std::vector<place::LatLon>& points, std::string& error)
{
    GdalMessages quiet;
    const char* drivers[] = {"GPX", nullptr};
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, drivers, nullptr, nullptr);
    if (!ds) {
        error = path + ": not a GPX file GDAL can read" + gdal_reason(quiet);
        return false;
    }
    points.clear();
    layer_points(ds, "track_points", points);
    if (points.empty())
        layer_points(ds, "route_points", points);
    GDALClose(ds);
    if (points.empty()) {
        error = path + ": the file holds no track points and no route points";
        return false;
    }
    return true;
}

bool track_square(const std::vector<place::LatLon>& points, place::Square& square, std::string& error)
{
    double half = 0;
    if (!square_round_track(points, square, half)) {
        error = "the track reaches " + place::describe_length(half) + " from its middle: a place is " +
                place::describe_length(place::MAX_SIZE) + " across at most";
        return false;
    }
    return true;
}

bool track_in_square(const std::vector<place::LatLon>& points, const place::Square& square,
                     std::vector<GridPoint>& grid, std::string& /*error*/)
{
    grid = track_in_grid(points, square);
    return true;
}

bool track_in_raster(const std::vector<place::LatLon>& points, const std::string& raster, const std::string& srs,
                     std::vector<GridPoint>& grid, std::string& error)
{
    GdalMessages quiet;
    bool web = raster.rfind("http://", 0) == 0 || raster.rfind("https://", 0) == 0;  // read as the import reads it
    GDALDatasetH ds = GDALOpenEx((web ? "/vsicurl/" + raster : raster).c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr);
    if (!ds) {
        error = raster + ": cannot be opened" + gdal_reason(quiet);
        return false;
    }
    OGRSpatialReferenceH s = nullptr;
    double gt[6];
    bool ok = raster_frame(ds, raster, srs, s, gt, error);
    int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    GDALClose(ds);
    std::vector<double> x, y;
    if (ok && !(ok = project(points, s, x, y)))
        error = raster + ": the track's points cannot be put into its coordinate system";
    if (s)
        OSRDestroySpatialReference(s);
    if (!ok)
        return false;
    double west = std::min(gt[0], gt[0] + gt[1] * w), east = std::max(gt[0], gt[0] + gt[1] * w);
    double north = std::max(gt[3], gt[3] + gt[5] * h), south = std::min(gt[3], gt[3] + gt[5] * h);
    grid.resize(points.size());
    long outside = 0;
    for (size_t i = 0; i < points.size(); i++) {
        grid[i] = {(north - y[i]) / (north - south) * GRID_SIDE - 0.5, (x[i] - west) / (east - west) * GRID_SIDE - 0.5};
        outside += grid[i].x < 0 || grid[i].x > GRID_SIDE - 1 || grid[i].z < 0 || grid[i].z > GRID_SIDE - 1;
    }
    if (outside > 0)
        error = raster + fmt(": %ld of the track's %zu points lie outside the raster's grid", outside, points.size());
    return outside == 0;
}

}  // namespace importer
