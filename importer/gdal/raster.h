// SPDX-License-Identifier: MIT
// raster.h -- reading a raster north up into a grid of the size asked for, and resampling a grid.
#pragma once

#include "importer/core/records.h"

#include <string>
#include <vector>

namespace importer {

// Read band 1 of path as one channel (a colour image as its luminance), or
// with channels = 3 as red, green and blue (a grey image as three equal
// channels), and resample it to side x side, north up.  Scale and offset
// are applied; nodata and non-finite cells are NaN and weigh nothing.  The
// raster is read a window of rows at a time and each window is averaged
// into the grid at once, so memory follows side, not the input.  False
// with a one-line reason in error (without the path) when it cannot.
bool read_raster(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                 Source& info, std::string& error);

// in resampled to width x height over its whole extent: the area average
// along an axis that shrinks, bilinear along one that grows; NaN cells
// carry no weight, and a cell with no valid data under it comes out NaN.
bool resample(const Grid& in, int width, int height, Grid& out, std::string& error);

}  // namespace importer
