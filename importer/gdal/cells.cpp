// SPDX-License-Identifier: MIT
// cells.cpp -- a window of cells read with GDAL's complaints taken as failures, and each row decoded into values.
#include "importer/gdal/cells.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// luminance of linear colour weights: 0.2126 R + 0.7152 G + 0.0722 B
float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// an 8-bit cell as the signed byte it stores
double signed_of(double raw) { return raw >= 128 ? raw - 256 : raw; }

// cell i of band values v as read: NaN for nodata and non-finite cells, else scaled and offset
float value_of(double raw, const BandValues& v)
{
    if (v.signed_byte)
        raw = signed_of(raw);
    if (!std::isfinite(raw) || (v.has_nodata && raw == v.nodata))
        return NAN;
    if (v.scale != 1 || v.offset != 0)
        return (float)(raw * v.scale + v.offset);
    return (float)raw;
}

// palette entry of a cell value in channel c, NaN when it names none
float palette_entry(float index, const std::vector<float>& table)
{
    if (std::isnan(index) || index < 0 || index >= (float)table.size())
        return NAN;
    return table[(size_t)index];
}

// the three colour values of cell i of the window
void colour_of(const Window& w, const Decoder& d, size_t i, float rgb[3])
{
    if (d.kind == Decoder::PALETTE) {
        float index = value_of(w.cell(0, i), d.bands[0]);
        for (int c = 0; c < 3; c++)
            rgb[c] = palette_entry(index, d.palette[c]);
    } else if (d.kind == Decoder::COLOUR) {
        for (int c = 0; c < 3; c++)
            rgb[c] = value_of(w.cell((size_t)c, i), d.bands[(size_t)c]);
    } else {
        rgb[0] = rgb[1] = rgb[2] = value_of(w.cell(0, i), d.bands[0]);
    }
}

// the channels of cell i of the window into out (one or three)
void channels_of(const Window& w, const Decoder& d, size_t i, float* out)
{
    float rgb[3];
    colour_of(w, d, i, rgb);
    if (d.masked && w.mask[i] == 0)
        rgb[0] = rgb[1] = rgb[2] = NAN;
    if (d.channels == 1) {
        out[0] = d.kind == Decoder::GREY ? rgb[0] : luminance(rgb[0], rgb[1], rgb[2]);
        return;
    }
    std::copy(rgb, rgb + 3, out);
}

// row r of a one-band window as values: the common case, kept to one tight loop
template <typename Cell>
void grey_row(const Cell* raw, const BandValues& v, int n, float* out)
{
    bool scaled = v.scale != 1 || v.offset != 0;
    for (int x = 0; x < n; x++) {
        double c = v.signed_byte ? signed_of(raw[x]) : raw[x];
        bool none = !std::isfinite(c) || (v.has_nodata && c == v.nodata);
        out[x] = none ? NAN : scaled ? (float)(c * v.scale + v.offset) : (float)c;
    }
}

// row r of the window as the decoder's channels, channel c at rows + c * width
void decode_row(const Window& w, const Decoder& d, int r, float* rows)
{
    size_t at = (size_t)r * w.width;
    if (d.kind == Decoder::GREY && d.channels == 1) {
        if (w.single)
            grey_row(w.singles[0].data() + at, d.bands[0], w.width, rows);
        else
            grey_row(w.doubles[0].data() + at, d.bands[0], w.width, rows);
        for (int x = 0; d.masked && x < w.width; x++)
            rows[x] = w.mask[at + (size_t)x] ? rows[x] : NAN;
        return;
    }
    float cell[3];
    for (int x = 0; x < w.width; x++) {
        channels_of(w, d, at + x, cell);
        for (int c = 0; c < d.channels; c++)
            rows[(size_t)c * w.width + x] = cell[c];
    }
}

}  // namespace

bool exact_in_float(GDALDataType type)
{
    return type == GDT_Byte || type == GDT_UInt16 || type == GDT_Int16 || type == GDT_Float32;
}

bool read_window(const std::vector<GDALRasterBandH>& bands, GDALRasterBandH mask, Window& w,
                 const GdalMessages& m, std::string& error)
{
    size_t n = (size_t)w.width * w.rows;
    (w.single ? w.singles.resize(bands.size()) : w.doubles.resize(bands.size()));
    size_t from = gdal_said(m);
    bool ok = true;
    for (size_t b = 0; b < bands.size() && ok; b++) {
        void* cells = w.single ? (w.singles[b].resize(n), (void*)w.singles[b].data())
                               : (w.doubles[b].resize(n), (void*)w.doubles[b].data());
        ok = GDALRasterIO(bands[b], GF_Read, 0, w.top, w.width, w.rows, cells, w.width, w.rows,
                          w.single ? GDT_Float32 : GDT_Float64, 0, 0) == CE_None;
    }
    if (ok && mask) {
        w.mask.resize(n);
        ok = GDALRasterIO(mask, GF_Read, 0, w.top, w.width, w.rows, w.mask.data(), w.width, w.rows, GDT_Byte, 0,
                          0) == CE_None;
    }
    // a read GDAL complained about is no read, even when it returned cells (zeros, as often as not)
    if (ok && !gdal_complained(m, from))
        return true;
    error = gdal_out_of_memory(m, from) ? std::string(OUT_OF_MEMORY)
                                        : "cannot read its cells (truncated or damaged?)" + gdal_reason(m, from);
    return false;
}

void decode_window(const Window& w, const Decoder& d, RangeCount& range, const RowSink& sink)
{
    std::vector<float> rows((size_t)w.width * d.channels);
    for (int r = 0; r < w.rows; r++) {
        decode_row(w, d, r, rows.data());
        count_row(range, rows.data(), w.width);
        sink(w.top + r, rows.data());
    }
}

}  // namespace importer
