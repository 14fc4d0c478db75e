// SPDX-License-Identifier: MIT
// horizon.cpp -- the horizon's slices, and the parts of slices that squares cover.
//
// A slice's horizon is one slope, raised by max and asked with >.  Near
// the eye a square spans hundreds of slices, but there are few such
// squares; far away, where most are, a square spans a few.  A plain run
// over the slices is cheaper here than a tree over them, which was tried:
// its steps cost more than the runs they save (docs/performance.md).
#include "render/horizon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SLICE_WIDTH = TURN / HORIZON_SLICES;
constexpr double ANGLE_MARGIN = 1e-12;  // turn_angle's rounding, many times over

double horizon[HORIZON_SLICES];

// the run of azimuths in a slice that squares cover so far, from the
// slice's start, and the least of their slopes; from > to: none
struct Part {
    double from, to, slope;
};
constexpr Part NO_PART = {1.0, 0.0, 0.0};
Part parts[HORIZON_SLICES];

// slices [a, b) raised to slope
bool raise_run(int a, int b, double slope)
{
    for (int k = a; k < b; k++)
        horizon[k] = std::max(horizon[k], slope);
    return true;
}

// is every slice of [a, b) above slope?
bool run_above(int a, int b, double slope)
{
    for (int k = a; k < b; k++)
        if (!(horizon[k] > slope))
            return false;
    return true;
}

// the slice index of slice number k, counted from azimuth 0, any integer
int slice_at(long k) { return (int)(((k % HORIZON_SLICES) + HORIZON_SLICES) % HORIZON_SLICES); }

// the slice number holding azimuth a
long slice_number(double a) { return (long)std::floor(a / SLICE_WIDTH); }

// f over the slices numbered first..last (fewer than a turn of them), as one or two runs of indices
template <typename F>
bool over_slices(long first, long last, F f)
{
    int a = slice_at(first), b = a + (int)(last - first) + 1;
    if (b <= HORIZON_SLICES)
        return f(a, b);
    return f(a, HORIZON_SLICES) && f(0, b - HORIZON_SLICES);
}

// slice number k covered from..to (from its start) by a square below slope
void cover_part(long k, double from, double to, double slope)
{
    Part& p = parts[slice_at(k)];
    if (p.from > p.to)
        p = {from, to, slope};
    else if (from <= p.to + ANGLE_MARGIN && to >= p.from - ANGLE_MARGIN)
        p = {std::min(p.from, from), std::max(p.to, to), std::min(p.slope, slope)};
    else
        return;
    if (p.from <= ANGLE_MARGIN && p.to >= SLICE_WIDTH - ANGLE_MARGIN) {
        raise_run(slice_at(k), slice_at(k) + 1, p.slope);
        p = NO_PART;
    }
}

}  // namespace

double turn_angle(double row, double col)
{
    if (col >= 0)
        return row >= 0 ? col / (row + col) : 1.0 - row / (col - row);
    return row < 0 ? 2.0 + col / (row + col) : 3.0 + row / (row - col);
}

void reset_horizon()
{
    std::fill(horizon, horizon + HORIZON_SLICES, -INFINITY);
    std::fill(parts, parts + HORIZON_SLICES, NO_PART);
}

bool horizon_above(double first, double last, double slope)
{
    return over_slices(slice_number(first - ANGLE_MARGIN), slice_number(last + ANGLE_MARGIN),
                       [slope](int a, int b) { return run_above(a, b, slope); });
}

void raise_horizon(double first, double last, double slope)
{
    long s0 = slice_number(first), s1 = slice_number(last);
    cover_part(s0, first - s0 * SLICE_WIDTH, std::min(last - s0 * SLICE_WIDTH, SLICE_WIDTH), slope);
    if (s1 > s0 + 1)
        over_slices(s0 + 1, s1 - 1, [slope](int a, int b) { return raise_run(a, b, slope); });
    if (s1 > s0)
        cover_part(s1, 0.0, last - s1 * SLICE_WIDTH, slope);
}
