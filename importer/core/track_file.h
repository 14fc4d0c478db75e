// SPDX-License-Identifier: MIT
// track_file.h -- a GPS track in the world's grid: the square that holds it, its points in that grid and the text of track.txt; no GDAL.
//
// track.txt holds one point a line, "x z": x the grid row (north to
// south), z the grid column (west to east), in world units (one a grid
// cell, vertex (row, col) at (row, col)), in the order walked, after #
// comments.  The program flies it and may draw it.
#pragma once

#include "common/folder_files.h"
#include "importer/core/placement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// a point of the track in the grid: x the row, z the column, world units
struct GridPoint {
    double x = 0;
    double z = 0;
};

// the side of the square for a track reaching `half` metres from the centre
// (north, south, east or west): with a margin, rounded up to 1, 2, 3 or 5
// times a power of ten metres; 0 when even the largest allowed is too small
double track_square_size(double half, double min_size, double max_size);

// The square to cut round the points (at least one): centred on the middle
// of their extent (longitudes unwrapped round the first, so across the
// antimeridian too), its side the round figure that holds their farthest
// reach with a margin.  `reach` is that farthest reach, metres from the
// centre; false when no allowed size holds it.
bool square_round_track(const std::vector<place::LatLon>& points, place::Square& square, double& reach);

// the points in the grid of a place cut as square: the inverse of its
// azimuthal equidistant projection, vertex (row, col) at (row, col)
std::vector<GridPoint> track_in_grid(const std::vector<place::LatLon>& points, const place::Square& square);

// the bytes of track.txt: a comment naming where it came from, then the points
std::vector<uint8_t> track_file(const std::vector<GridPoint>& points, const std::string& from);

}  // namespace importer
