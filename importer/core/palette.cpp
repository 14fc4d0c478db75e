// SPDX-License-Identifier: MIT
// palette.cpp -- land-cover classes and real altitudes to colours, blended per vertex, and the colours' file image.
#include "importer/core/palette.h"

#include "image_files/bmp_file.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// a land-cover class and the colour of such ground from above (not a map's legend)
struct ClassColour {
    int code;
    uint32_t rgb;
};
constexpr ClassColour CLASSES[] = {
    {10, 0x2f4a26},   // tree cover: dark green
    {20, 0x6e6f3e},   // shrubland: olive
    {30, 0x7f9a4a},   // grassland: light green
    {40, 0xb9a166},   // cropland: ochre
    {50, 0x8c8884},   // built-up: grey
    {60, 0x968a76},   // bare or sparse vegetation: grey-brown rock and soil
    {70, 0xf2f4f8},   // snow and ice: white
    {80, 0x30587a},   // permanent water: blue
    {90, 0x55705a},   // herbaceous wetland: grey green
    {95, 0x2c5236},   // mangroves: deep green
    {100, 0x8e8c68},  // moss and lichen: pale olive
};

// one stop of the altitude tint: from this many metres up, this colour, blended to the next stop's
struct Stop {
    double metres;
    uint32_t rgb;
};
constexpr Stop LAND[] = {
    {0, 0x5a7a44},     // lowland green
    {800, 0x6f8a4e},   // hills, lighter
    {1500, 0x7d8450},  // high pasture, yellowing
    {2000, 0x8a7356},  // brown
    {2600, 0x85807a},  // grey rock
};
constexpr uint32_t WATER = 0x30587a;
constexpr uint32_t SNOW = 0xf2f4f8;
constexpr double SNOW_BLEND = 250;        // metres from rock to full snow above the snow line
constexpr double TROPIC_SNOW_LINE = 5000;  // metres, within 20 degrees of the equator
constexpr double POLAR_LATITUDE = 80;      // where it reaches the sea

// a + (b - a) t for each channel of two colours
uint32_t mix(uint32_t a, uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        double ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        out |= (uint32_t)std::lround(ca + (cb - ca) * t) << shift;
    }
    return out;
}

}  // namespace

bool class_colour(int code, uint32_t& rgb)
{
    for (const ClassColour& c : CLASSES)
        if (c.code == code) {
            rgb = c.rgb;
            return true;
        }
    return false;
}

double snow_line(double lat)
{
    double a = std::fabs(lat);
    return a <= 20 ? TROPIC_SNOW_LINE : TROPIC_SNOW_LINE * std::max(0.0, (POLAR_LATITUDE - a) / (POLAR_LATITUDE - 20));
}

uint32_t altitude_tint(double metres, double lat, bool water)
{
    if (water)
        return WATER;
    uint32_t land = LAND[0].rgb;
    constexpr int n = sizeof LAND / sizeof LAND[0];
    for (int i = 0; i < n; i++)
        if (metres >= LAND[i].metres)
            land = i + 1 < n ? mix(LAND[i].rgb, LAND[i + 1].rgb,
                                   (metres - LAND[i].metres) / (LAND[i + 1].metres - LAND[i].metres))
                             : LAND[i].rgb;
    return mix(land, SNOW, (metres - snow_line(lat)) / SNOW_BLEND);
}

std::vector<uint32_t> tint_colours(const std::vector<double>& metres, double lat, bool sea, double sea_level)
{
    std::vector<uint32_t> out(metres.size());
    for (size_t i = 0; i < metres.size(); i++) {
        double m = std::isnan(metres[i]) ? (sea ? sea_level : 0) : metres[i];
        out[i] = altitude_tint(m, lat, sea && m <= sea_level);
    }
    return out;
}

std::vector<uint32_t> cover_colours(const std::vector<uint8_t>& classes, const std::vector<uint32_t>& fallback,
                                    long& covered)
{
    constexpr int f = COVER_SUBCELLS, side = GRID_SIDE * COVER_SUBCELLS;
    std::vector<uint32_t> out(fallback.size());
    covered = 0;
    for (int row = 0; row < GRID_SIDE; row++)
        for (int col = 0; col < GRID_SIDE; col++) {
            double sum[3] = {0, 0, 0};
            bool any = false;
            for (int i = 0; i < f * f; i++) {
                uint32_t c = fallback[(size_t)row * GRID_SIDE + col];
                any |= class_colour(classes[(size_t)(row * f + i / f) * side + col * f + i % f], c);
                for (int k = 0; k < 3; k++)
                    sum[k] += (c >> (16 - 8 * k)) & 0xff;
            }
            covered += any;
            out[(size_t)row * GRID_SIDE + col] = (uint32_t)std::lround(sum[0] / (f * f)) << 16 |
                                                 (uint32_t)std::lround(sum[1] / (f * f)) << 8 |
                                                 (uint32_t)std::lround(sum[2] / (f * f));
        }
    return out;
}

std::vector<uint8_t> colors_bmp(const std::vector<uint32_t>& rgb)
{
    // stored row 0 is the bottom of the picture: the grid's last (southern) row
    return bmp::file(GRID_SIDE, GRID_SIDE, [&](int x, int y) { return rgb[(size_t)(GRID_SIDE - 1 - y) * GRID_SIDE + x]; });
}

}  // namespace importer
