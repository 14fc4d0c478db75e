// SPDX-License-Identifier: MIT
// heights_file.cpp -- the 16-bit PGM of the full-precision heights: the step chosen, the file written and read.
#include "importer/core/heights_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace importer {

// Starts at the coarsest default step and only doubles or halves it, so the result stays a power
// of two. A range past 65534 steps doubles it first, and the halving then stops at once.
HeightsScale heights_scale(double lowest, double highest)
{
    HeightsScale s;
    // An inverted pair counts as a flat range, which ends at the finest step, 1/1024 m.
    double range = std::max(0.0, highest - lowest);
    // one value spare so the rounding of the highest cell stays in range
    while (range / s.step_m > HEIGHTS_MAX_VALUE - 1)
        s.step_m *= 2;
    // The halved step is tested before it is taken. A range of 4000 m needs 64000 values at 0.0625
    // m but 128000 at 0.03125 m, so 0.0625 stays.
    while (s.step_m > 1.0 / 1024 && range / (s.step_m / 2) <= HEIGHTS_MAX_VALUE - 1)
        s.step_m /= 2;
    // Floor, not truncation, keeps the base at or below a negative lowest: -3.1 m at step 0.0625
    // gives -3.125. This shift of under one step is what the spare value absorbs.
    s.base_m = std::floor(lowest / s.step_m) * s.step_m;
    return s;
}

std::vector<uint8_t> heights_pgm(const std::vector<double>& metres, const HeightsScale& s, double blank)
{
    char head[48];
    int n = snprintf(head, sizeof head, "P5\n%d %d\n%d\n", GRID_SIDE, GRID_SIDE, HEIGHTS_MAX_VALUE);
    std::vector<uint8_t> file(head, head + n);
    file.reserve(file.size() + metres.size() * 2);
    for (double m : metres) {
        double v = std::round(((std::isnan(m) ? blank : m) - s.base_m) / s.step_m);
        // The clamp matters for a blank outside the scale's range, which would otherwise wrap in
        // 16 bits.
        auto value = (unsigned)std::clamp(v, 0.0, (double)HEIGHTS_MAX_VALUE);
        file.push_back((uint8_t)(value >> 8));
        file.push_back((uint8_t)(value & 0xff));
    }
    return file;
}

namespace {

// the next whitespace-separated number of a PGM header at i (comments skipped); -1 when there is none
long header_number(const std::vector<uint8_t>& f, size_t& i)
{
    while (i < f.size() && (std::isspace(f[i]) || f[i] == '#')) {
        if (f[i] == '#')
            while (i < f.size() && f[i] != '\n')
                i++;
        else
            i++;
    }
    if (i >= f.size() || !std::isdigit(f[i]))
        return -1;
    long v = 0;
    // The cap keeps v below ten million however many digits follow.
    while (i < f.size() && std::isdigit(f[i]) && v < 1000000)
        v = v * 10 + (f[i++] - '0');
    return v;
}

}  // namespace

bool read_heights_pgm(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint16_t>& values,
                      std::string& problem)
{
    if (file.size() < 2 || file[0] != 'P' || file[1] != '5') {
        problem = "is not a binary PGM (P5) file";
        return false;
    }
    size_t i = 2;
    long w = header_number(file, i), h = header_number(file, i), max = header_number(file, i);
    if (w <= 0 || h <= 0 || max != HEIGHTS_MAX_VALUE || i >= file.size() || !std::isspace(file[i])) {
        problem = "has no 16-bit PGM header (width, height, maxval 65535)";
        return false;
    }
    // Exactly one whitespace byte ends the header. Skipping more could swallow samples whose bytes
    // look like spaces.
    i++;
    // Bytes after the last sample are accepted, and the outputs are untouched on failure.
    if (file.size() - i < (size_t)(w * h * 2)) {
        problem = "is cut short";
        return false;
    }
    width = (int)w;
    height = (int)h;
    values.resize((size_t)(w * h));
    for (size_t k = 0; k < values.size(); k++)
        values[k] = (uint16_t)(file[i + 2 * k] << 8 | file[i + 2 * k + 1]);
    return true;
}

}  // namespace importer
