// SPDX-License-Identifier: MIT
// raster_parts.h -- the steps under read_raster: GDAL's messages, memory, windows of cells, decoding and the averages.
//
// Internal to the importer; the tests reach these through read_raster and
// resample.  A Reduction averages a north-up raster into a smaller grid one
// row at a time, each source cell shared by area between the (at most two)
// grid cells it overlaps along each axis, so the raster is never held
// whole.  A Binning does the same for a raster whose grid is turned in its
// coordinate system: each cell falls, by its centre, into one grid cell.
#pragma once

#include "importer/gdal/gdal_messages.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"

#include <gdal.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace importer {

// Can this many more bytes of address space be had now?  A probe that keeps
// nothing, so that a read under a memory limit fails in our hands, before
// GDAL meets the limit somewhere it cannot recover from.
bool address_space_free(size_t bytes);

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

// how the cells of one band become values
struct BandValues {
    bool has_nodata = false;
    double nodata = 0;  // as the band's cells hold it (NaN: none can)
    double scale = 1;
    double offset = 0;
    bool signed_byte = false;  // 8-bit cells that GDAL gives as 0..255 but are -128..127
};

// how a dataset's bands become the channels asked for
struct Decoder {
    enum kind { GREY, COLOUR, PALETTE } kind = GREY;
    int channels = 1;  // 1 (heights, or luminance of colour) or 3 (red, green, blue)
    std::vector<BandValues> bands;  // band 1, or the three colour bands
    std::vector<float> palette[3];  // red, green, blue of each palette entry
    bool masked = false;            // a mask is read beside the cells: its 0 marks a cell without data
    int alpha = -1;                 // the mask: this alpha band, GDAL's mask of band 1 (0), or none (-1)
};

// Rows top .. top + rows - 1 of the bands read: as floats when every cell
// of the type is one (8- and 16-bit integers, Float32), else as doubles;
// with the mask's bytes when the decoder has one.
struct Window {
    int width = 0;
    int top = 0;
    int rows = 0;
    bool single = true;
    std::vector<std::vector<float>> singles;
    std::vector<std::vector<double>> doubles;
    std::vector<uint8_t> mask;
    // cell i of band b (from 0) as read
    double cell(size_t b, size_t i) const { return single ? singles[b][i] : doubles[b][i]; }
};

// can a float hold every cell of this type exactly?
bool exact_in_float(GDALDataType type);

// Read the window's rows of bands (and of mask, when not null) into w;
// false with error, GDAL's reason taken from m.
bool read_window(const std::vector<GDALRasterBandH>& bands, GDALRasterBandH mask, Window& w,
                 const GdalMessages& m, std::string& error);

// where decode_window puts each row: source row y as the channels, channel c at cells + c * width
using RowSink = std::function<void(int y, const float* cells)>;

// decode every row of w into the channels, count the range, and give each row to sink
void decode_window(const Window& w, const Decoder& d, RangeCount& range, const RowSink& sink);

}  // namespace importer
