// SPDX-License-Identifier: MIT
// averages.cpp -- the area average by axis weights and runs, and the binning of cells by their centres.
#include "importer/core/averages.h"

#include <algorithm>
#include <cmath>

namespace importer {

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

Grid finish_reduction(const Reduction& r) { return averages(r.width, r.height, r.sum, r.weight); }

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

}  // namespace importer
