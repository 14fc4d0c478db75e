// SPDX-License-Identifier: MIT
// alpine_cut.cpp -- ridged noise over a few massifs, scaled to the cut's metres, written as the five files.
#include "harness/alpine_cut.h"

#include "common/bmp_layout.h"
#include "common/folder_files.h"
#include "image_files/bmp_file.h"
#include "sample/sample_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace alpine {

namespace {

constexpr int SIDE = HEIGHT_FILE_SIDE;

// a value in 0..1 for lattice point (x, y) of octave o
double lattice(int x, int y, int o)
{
    return sample::mix((uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ (uint32_t)o * 83492791u) / 4294967296.0;
}

// smooth value noise in 0..1 at (x, y) lattice units
double value_noise(double x, double y, int o)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    double fx = x - ix, fy = y - iy;
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = lattice(ix, iy, o), b = lattice(ix + 1, iy, o), c = lattice(ix, iy + 1, o), d = lattice(ix + 1, iy + 1, o);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

// Ridged noise: sharp crests and valleys, finer octaves weaker, 0..~1.
// The finest octave has a wavelength of three cells (234 m): a DEM of 30 m
// averaged onto the 78 m grid holds no detail finer than two cells, and
// octaves past it would be noise no importer writes.
double ridged(double x, double y)
{
    double sum = 0.0, amp = 0.5, freq = 1.0 / 48.0;
    for (int o = 0; o < 5; o++, amp *= 0.5, freq *= 2.0) {
        double n = 1.0 - std::fabs(2.0 * value_noise(x * freq, y * freq, o) - 1.0);
        sum += amp * n * n;
    }
    return sum;
}

// the raw shape before scaling: three massifs and the ridges over them
double shape(int row, int col)
{
    const double massif[3][3] = {{70, 80, 55}, {170, 190, 70}, {200, 50, 45}};  // row, col, radius
    double lift = 0.0;
    for (const auto& m : massif)
        lift += std::exp(-(std::pow((row - m[0]) / m[2], 2) + std::pow((col - m[1]) / m[2], 2)));
    return 0.6 * lift + ridged(row, col) * (0.4 + 0.6 * std::min(lift, 1.0));
}

// the raw shape's lowest and highest over the grid
void shape_range(double* lo, double* hi)
{
    *lo = 1e300;
    *hi = -1e300;
    for (int r = 0; r < SIDE; r++)
        for (int c = 0; c < SIDE; c++) {
            *lo = std::min(*lo, shape(r, c));
            *hi = std::max(*hi, shape(r, c));
        }
}

// bytes to a file; false when it cannot be written whole
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// the metres of every vertex, index row * SIDE + col
std::vector<double> all_metres()
{
    std::vector<double> m(SIDE * SIDE);
    for (int r = 0; r < SIDE; r++)
        for (int c = 0; c < SIDE; c++)
            m[r * SIDE + c] = metres(r, c);
    return m;
}

// heights.pgm: vertex (row, col) at image column row, line 256 - col
std::vector<uint8_t> heights_pgm(const std::vector<double>& m)
{
    std::string header = "P5\n257 257\n65535\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (int line = 0; line < SIDE; line++)
        for (int x = 0; x < SIDE; x++) {
            long v = std::lround((m[x * SIDE + (SIDE - 1 - line)] - LOWEST_M) / HEIGHTS_STEP_M);
            b.push_back((uint8_t)(v >> 8));
            b.push_back((uint8_t)(v & 0xFF));
        }
    return b;
}

// place.txt of the cut over a square of side_m, byte 0 at the lowest metres
std::string place_text(double step, double side_m)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "# place.txt -- a synthetic %.17g km alpine cut, written by make_alpine_cut\n"
                  "height_base_m = %.17g\nheight_step_m = %.17g\nheights_file = %s\n"
                  "heights_base_m = %.17g\nheights_step_m = %.17g\nsea_level_m = none\n"
                  "metres_per_unit_x = %.17g\nmetres_per_unit_z = %.17g\n"
                  "source = synthetic alpine field (harness/alpine_cut.cpp)\ncredit = none needed\n",
                  side_m / 1000.0, LOWEST_M, step, HEIGHTS_FILE_NAME, LOWEST_M, HEIGHTS_STEP_M, side_m / 256.0,
                  side_m / 256.0);
    return buf;
}

}  // namespace

double metres(int row, int col)
{
    static double lo = 0.0, hi = -1.0;
    if (hi < lo)
        shape_range(&lo, &hi);
    return LOWEST_M + (shape(row, col) - lo) / (hi - lo) * (HIGHEST_M - LOWEST_M);
}

bool write_folder(const std::string& dir, double side_m)
{
    if (!sample::write_sample_files(dir))  // the textures, and a heightmap.bmp replaced below
        return false;
    std::vector<double> m = all_metres();
    const double step = (HIGHEST_M - LOWEST_M) / 255.0;
    // pixel x of file row y is vertex (x, y)
    std::vector<uint8_t> bmp = bmp::grey_file(SIDE, SIDE, [&](int x, int y) {
        return (uint8_t)std::lround((m[x * SIDE + y] - LOWEST_M) / step);
    });
    std::string text = place_text(step, side_m);
    return write_bytes(dir + "/" + HEIGHT_FILE_NAME, bmp) &&
           write_bytes(dir + "/" + PLACE_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end())) &&
           write_bytes(dir + "/" + HEIGHTS_FILE_NAME, heights_pgm(m));
}

}  // namespace alpine
