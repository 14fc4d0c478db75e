// SPDX-License-Identifier: MIT
// averages.h -- area averages of rows of cells into a smaller grid, and averages of cells by where their centres fall.
//
// No GDAL here.  A Reduction averages a north-up raster into a smaller
// grid one row at a time, each source cell shared by area between the (at
// most two) grid cells it overlaps along each axis, so the raster is never
// held whole.  A Binning does the same for a raster whose grid is turned
// in its coordinate system: each cell falls, by its centre, into one grid
// cell.  NaN cells weigh nothing in either.
#pragma once

#include "importer/core/records.h"

#include <vector>

namespace importer {

// Along one axis: source cell i gives the share share[i] of itself to grid
// cell first[i] and the rest to first[i] + 1.  The same as runs, in source
// order: cells begin .. end - 1 wholly in grid cell `cell` (share 1), or one
// cell cut by a grid line (share below 1).
struct AxisRun {
    int begin, end, cell;
    double share;
};
struct AxisWeights {
    std::vector<int> first;
    std::vector<double> share;
    std::vector<AxisRun> runs;
};

// An area average in progress of in_width x in_height cells into width x height.
struct Reduction {
    int width = 0;
    int height = 0;
    AxisWeights x, y;
    std::vector<double> sum, weight;          // per grid cell
    std::vector<double> row_sum, row_weight;  // one source row, averaged across
};

// the reduction of in_w x in_h cells to w x h (each at most its input), the axes reversed as asked
Reduction make_reduction(int in_w, int in_h, int w, int h, bool reverse_columns, bool reverse_rows);

// add source row y (as stored); NaN cells weigh nothing
void add_row(Reduction& r, int y, const float* cells);

// the averaged grid; a cell nothing valid fell into is NaN
Grid finish_reduction(const Reduction& r);

// An average in progress of cells into the width x height grid cells their centres fall in.
struct Binning {
    int width = 0;
    int height = 0;
    std::vector<double> sum, weight;
};

// a binning into width x height
Binning make_binning(int width, int height);

// Add n cells in a line, cell i centred at grid column u0 + i du, row
// v0 + i dv (from 0 at the grid's north-west corner), a run of them in one
// grid cell at a time; NaN cells and centres outside the grid weigh nothing.
void bin_segment(Binning& b, double u0, double v0, double du, double dv, const float* cells, int n);

// the averaged grid; a cell no valid centre fell into is NaN
Grid finish_binning(const Binning& b);

}  // namespace importer
