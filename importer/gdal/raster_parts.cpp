// SPDX-License-Identifier: MIT
// raster_parts.cpp -- the memory probe, windows of cells, their decoding and the averages.
#include "importer/gdal/raster_parts.h"

#include <cpl_error.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/mman.h>

namespace importer {

bool address_space_free(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, bytes);
    return true;
}

namespace {

// Area shares of n source cells over m grid cells (m <= n): cell k spans
// [k, k+1), grid cell j spans [j n/m, (j+1) n/m); whole numbers keep it exact.
AxisWeights axis_weights(int n, int m, bool reversed)
{
    AxisWeights a;
    a.first.resize((size_t)n);
    a.share.resize((size_t)n);
    for (int i = 0; i < n; i++) {
        long k = reversed ? n - 1 - i : i;
        long j = k * m / n;
        bool whole = (k + 1) * m <= (j + 1) * n;
        a.first[(size_t)i] = (int)j;
        a.share[(size_t)i] = whole ? 1.0 : (double)((j + 1) * n - k * m) / m;
        bool extends = whole && !a.runs.empty() && a.runs.back().share == 1 && a.runs.back().cell == j;
        if (extends)
            a.runs.back().end = i + 1;
        else
            a.runs.push_back({i, i + 1, (int)j, a.share[(size_t)i]});
    }
    return a;
}

// the sum and count of the valid cells begin .. end - 1, in four independent lanes
void sum_run(const float* cells, int begin, int end, double& sum, double& valid)
{
    double s[4] = {0, 0, 0, 0}, n[4] = {0, 0, 0, 0};
    int i = begin;
    for (; i + 4 <= end; i += 4)
        for (int l = 0; l < 4; l++) {
            double v = cells[i + l], ok = v == v;  // NaN weighs nothing
            s[l] += ok != 0 ? v : 0;
            n[l] += ok;
        }
    for (; i < end; i++) {
        double v = cells[i], ok = v == v;
        s[0] += ok != 0 ? v : 0;
        n[0] += ok;
    }
    sum = (s[0] + s[1]) + (s[2] + s[3]);
    valid = (n[0] + n[1]) + (n[2] + n[3]);
}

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

// down: the averaged row into the (at most two) grid rows source row y falls in
void add_row_down(Reduction& r, int y)
{
    size_t gy = (size_t)r.y.first[(size_t)y];
    double s = r.y.share[(size_t)y];
    for (int part = 0; part < 2 && gy < (size_t)r.height && s > 0; part++, gy++, s = 1 - s) {
        double* sum = &r.sum[gy * r.width];
        double* weight = &r.weight[gy * r.width];
        for (int j = 0; j < r.width; j++) {
            sum[j] += s * r.row_sum[(size_t)j];
            weight[j] += s * r.row_weight[(size_t)j];
        }
    }
}

}  // namespace

Reduction make_reduction(int in_w, int in_h, int w, int h, bool reverse_columns, bool reverse_rows)
{
    Reduction r;
    r.width = w;
    r.height = h;
    r.x = axis_weights(in_w, w, reverse_columns);  // the runs are what add_row walks
    r.y = axis_weights(in_h, h, reverse_rows);
    r.sum.assign((size_t)w * h, 0.0);
    r.weight.assign((size_t)w * h, 0.0);
    r.row_sum.assign((size_t)w + 1, 0.0);  // one spare: a share of 1 adds 0 to first + 1
    r.row_weight.assign((size_t)w + 1, 0.0);
    return r;
}

void add_row(Reduction& r, int y, const float* cells)
{
    std::fill(r.row_sum.begin(), r.row_sum.end(), 0.0);
    std::fill(r.row_weight.begin(), r.row_weight.end(), 0.0);
    for (const AxisRun& run : r.x.runs) {
        double sum, valid;
        if (run.share == 1) {
            sum_run(cells, run.begin, run.end, sum, valid);
            r.row_sum[(size_t)run.cell] += sum;
            r.row_weight[(size_t)run.cell] += valid;
            continue;
        }
        // a cell cut by a grid line: its share to one side, the rest to the other
        double v = cells[run.begin], ok = v == v;
        v = ok != 0 ? v : 0;
        r.row_sum[(size_t)run.cell] += run.share * v;
        r.row_weight[(size_t)run.cell] += run.share * ok;
        r.row_sum[(size_t)run.cell + 1] += (1 - run.share) * v;
        r.row_weight[(size_t)run.cell + 1] += (1 - run.share) * ok;
    }
    add_row_down(r, y);
}

namespace {

// the grid of sums over weights: the average of each cell, NaN where nothing valid fell
Grid averages(int width, int height, const std::vector<double>& sum, const std::vector<double>& weight)
{
    Grid g;
    g.width = width;
    g.height = height;
    g.cells.resize(sum.size());
    for (size_t i = 0; i < sum.size(); i++)
        g.cells[i] = weight[i] > 0 ? (float)(sum[i] / weight[i]) : NAN;
    return g;
}

}  // namespace

Grid finish_reduction(const Reduction& r) { return averages(r.width, r.height, r.sum, r.weight); }

bool exact_in_float(GDALDataType type)
{
    return type == GDT_Byte || type == GDT_UInt16 || type == GDT_Int16 || type == GDT_Float32;
}

Binning make_binning(int width, int height)
{
    Binning b;
    b.width = width;
    b.height = height;
    b.sum.assign((size_t)width * height, 0.0);
    b.weight.assign((size_t)width * height, 0.0);
    return b;
}

void bin_segment(Binning& b, double u0, double v0, double du, double dv, const float* cells, int n)
{
    if (!std::isfinite(u0) || !std::isfinite(v0) || !std::isfinite(du) || !std::isfinite(dv))
        return;  // a part GDAL could not place
    for (int i = 0; i < n;) {
        double fu = std::floor(u0 + i * du), fv = std::floor(v0 + i * dv);
        // the run of cells from i on whose centres stay in grid cell (fu, fv): where u or v next crosses a line
        double end = n;
        if (du > 0)
            end = std::min(end, std::ceil((fu + 1 - u0) / du));
        else if (du < 0)
            end = std::min(end, std::floor((fu - u0) / du) + 1);
        if (dv > 0)
            end = std::min(end, std::ceil((fv + 1 - v0) / dv));
        else if (dv < 0)
            end = std::min(end, std::floor((fv - v0) / dv) + 1);
        int stop = std::max(i + 1, (int)end);
        if (fu >= 0 && fu < b.width && fv >= 0 && fv < b.height) {
            double sum, valid;
            sum_run(cells, i, stop, sum, valid);
            size_t at = (size_t)fv * b.width + (size_t)fu;
            b.sum[at] += sum;
            b.weight[at] += valid;
        }
        i = stop;
    }
}

Grid finish_binning(const Binning& b) { return averages(b.width, b.height, b.sum, b.weight); }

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
