// SPDX-License-Identifier: MIT
// raster_parts.h -- the steps under read_raster: GDAL's messages, windows of cells, decoding and the area average.
//
// Internal to the importer; the tests reach these through read_raster and
// resample.  A Reduction averages a raster into a smaller grid one row at a
// time, each source cell shared by area between the (at most two) grid
// cells it overlaps along each axis, so the raster is never held whole.
#pragma once

#include "importer/mapping.h"
#include "importer/records.h"

#include <gdal.h>

#include <string>
#include <vector>

namespace importer {

// GDAL's own messages stay quiet while this lives; failures become our one-liners
struct QuietGdal {
    QuietGdal();
    ~QuietGdal();
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// GDAL's last message as a suffix, or nothing
std::string gdal_reason();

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

// how the cells of one band become values
struct BandValues {
    bool has_nodata = false;
    double nodata = 0;  // as the band's cells hold it (NaN: none can)
    double scale = 1;
    double offset = 0;
};

// how a dataset's bands become the channels asked for
struct Decoder {
    enum kind { GREY, COLOUR, PALETTE } kind = GREY;
    int channels = 1;  // 1 (heights, or luminance of colour) or 3 (red, green, blue)
    std::vector<BandValues> bands;  // band 1, or the three colour bands
    std::vector<float> palette[3];  // red, green, blue of each palette entry
    int alpha_band = 0;             // band whose 0 marks a cell outside the raster, or 0
};

// Rows top .. top + rows - 1 of the bands read: as floats when every cell
// of the type is one (8- and 16-bit integers, Float32), else as doubles.
struct Window {
    int width = 0;
    int top = 0;
    int rows = 0;
    bool single = true;
    std::vector<std::vector<float>> singles;
    std::vector<std::vector<double>> doubles;
    // cell i of band b (from 0) as read
    double cell(size_t b, size_t i) const { return single ? singles[b][i] : doubles[b][i]; }
};

// can a float hold every cell of this type exactly?
bool exact_in_float(GDALDataType type);

// read the window's rows of bands (numbers from 1) into w.bands; false with error
bool read_window(GDALDatasetH ds, const std::vector<int>& bands, Window& w, std::string& error);

// decode every row of w into the channels and add each to its reduction; count the range
void decode_window(const Window& w, const Decoder& d, std::vector<Reduction>& grids, RangeCount& range);

}  // namespace importer
