// SPDX-License-Identifier: MIT
// track.h -- a GPS track read from GPX and put into the grid of a place cut round it or of a georeferenced raster.
#pragma once

#include "importer/core/placement.h"
#include "importer/core/track_file.h"

#include <string>
#include <vector>

namespace importer {

// The track points of a GPX file in the order walked (all its tracks and
// segments), else its route points, by GDAL's GPX driver.  False with one
// line when the file is no GPX or holds no point.
bool read_gpx(const std::string& path, std::vector<place::LatLon>& points, std::string& error);

// The square to cut for the points: centred on the middle of their extent
// (across the antimeridian too), its side the round figure that holds them
// all with a margin.  False with why when no allowed size holds them.
bool track_square(const std::vector<place::LatLon>& points, place::Square& square, std::string& error);

// the points in the grid of a place cut as square (its azimuthal equidistant projection)
bool track_in_square(const std::vector<place::LatLon>& points, const place::Square& square,
                     std::vector<GridPoint>& grid, std::string& error);

// The points in the grid the importer resamples raster into (its whole
// extent, north up), in its coordinate system or srs when given.  False
// with why when it has no coordinate system or geotransform, is rotated,
// or the track leaves it.
bool track_in_raster(const std::vector<place::LatLon>& points, const std::string& raster, const std::string& srs,
                     std::vector<GridPoint>& grid, std::string& error);

}  // namespace importer
