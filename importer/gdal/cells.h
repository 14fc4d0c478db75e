// SPDX-License-Identifier: MIT
// cells.h -- windows of a raster's cells read through GDAL, and their decoding into values.
//
// Internal to the importer's reading; the tests reach these through
// read_raster.  A window is whole rows of the bands (and of their mask),
// read as floats where every cell of the type is one; decoding applies
// nodata, scale, offset, signed bytes, palettes and luminance.
#pragma once

#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/gdal/gdal_messages.h"

#include <gdal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace importer {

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
