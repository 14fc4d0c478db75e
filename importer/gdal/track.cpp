// SPDX-License-Identifier: MIT
// track.cpp -- GPX track points read with GDAL's GPX driver and projected into a grid with PROJ through OGR.
//
// A cut's grid is the azimuthal equidistant projection of its centre with
// vertices size / 256 apart, vertex (row, col) at plane position
// ((col - 128) * spacing, (128 - row) * spacing): a point at plane (x, y)
// is at row 128 - y / spacing, column 128 + x / spacing.  A raster's grid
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

constexpr double MIDDLE = (GRID_SIDE - 1) / 2.0;  // the centre vertex's row and column

// a longitude brought within 180 degrees of `near`
double near_lon(double lon, double near)
{
    while (lon - near > 180)
        lon -= 360;
    while (lon - near < -180)
        lon += 360;
    return lon;
}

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

// the points in the azimuthal equidistant plane of centre, metres; false when PROJ will not
bool plane_of(const std::vector<place::LatLon>& points, const place::LatLon& centre, std::vector<double>& x,
              std::vector<double>& y)
{
    OGRSpatialReferenceH aeqd =
        srs_of(fmt("+proj=aeqd +lat_0=%.17g +lon_0=%.17g +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs", centre.lat,
                   centre.lon));
    bool ok = project(points, aeqd, x, y);
    if (aeqd)
        OSRDestroySpatialReference(aeqd);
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
    double south = 90, north = -90, west = 1e9, east = -1e9;
    for (const place::LatLon& p : points) {
        double lon = near_lon(p.lon, points[0].lon);  // unwrapped round the first point
        south = std::min(south, p.lat);
        north = std::max(north, p.lat);
        west = std::min(west, lon);
        east = std::max(east, lon);
    }
    square.centre = {(south + north) / 2, near_lon((west + east) / 2, 0)};
    std::vector<double> x, y;
    if (!plane_of(points, square.centre, x, y)) {
        error = "the track's points cannot be projected round its centre";
        return false;
    }
    double half = 0;
    for (size_t i = 0; i < points.size(); i++)
        half = std::max({half, std::fabs(x[i]), std::fabs(y[i])});
    square.size = track_square_size(half, place::MIN_SIZE, place::MAX_SIZE);
    if (square.size <= 0) {
        error = "the track reaches " + place::describe_length(half) + " from its middle: a place is " +
                place::describe_length(place::MAX_SIZE) + " across at most";
        return false;
    }
    return true;
}

bool track_in_square(const std::vector<place::LatLon>& points, const place::Square& square,
                     std::vector<GridPoint>& grid, std::string& error)
{
    std::vector<double> x, y;
    if (!plane_of(points, square.centre, x, y)) {
        error = "the track's points cannot be projected round the centre";
        return false;
    }
    grid.resize(points.size());
    for (size_t i = 0; i < points.size(); i++)
        grid[i] = {MIDDLE - y[i] / place::spacing(square), MIDDLE + x[i] / place::spacing(square)};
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
