// SPDX-License-Identifier: MIT
// mapping.cpp -- the sea level, elevations to heights, the file images and the world's scale.
#include "importer/core/mapping.h"

#include "image_files/bmp_file.h"
#include "importer/core/text.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// the sea level and why, from the options and the input's full range
void choose_sea(const Source& input, const ImportOptions& opts, Mapping& m)
{
    // m.reason is set in every case, while m.sea is set only where there is a sea and otherwise
    // keeps the value Mapping starts with.
    switch (opts.sea) {
    case ImportOptions::SEA_GIVEN:
        m.sea = true;
        m.sea_level = opts.sea_level;
        m.reason = "given (--sea-level)";
        break;
    case ImportOptions::SEA_NONE:
        m.reason = "none (--sea-level none)";
        break;
    case ImportOptions::SEA_AUTO:
        // This is tested before the lowest value, so such a source gets a sea at 0 even when all
        // its land is higher.
        if (input.above_sea_level) {
            m.sea = true;
            m.sea_level = 0;
            m.reason = "0 m, as the source's heights are above mean sea level (the geoid)";
        } else if (input.lowest < 0) {
            m.sea = true;
            m.sea_level = 0;
            m.reason = fmt("0 %s, as the input goes down to %.6g %s", input.unit.c_str(), input.lowest,
                           input.unit.c_str());
        } else {
            m.reason = fmt("none, as nothing in the input lies below 0 %s", input.unit.c_str());
        }
        break;
    }
}

}  // namespace

// Adds n cells to a running range, so calls can be chained over rows or given a whole grid at
// once, as choose_mapping does. NaN cells are not counted.
void count_row(RangeCount& range, const float* cells, int n)
{
    for (int x = 0; x < n; x++) {
        float v = cells[x];
        if (std::isnan(v))
            continue;
        // The first valid cell sets both bounds, whatever values they started with.
        if (range.valid == 0 || v < range.lowest)
            range.lowest = v;
        if (range.valid == 0 || v > range.highest)
            range.highest = v;
        range.valid++;
    }
}

// Describes an already cut grid as if it had been read from a file, so that choose_mapping and
// scale_of need no special case for it.
Source cut_source(const Grid& field, const std::string& path, double ground_size)
{
    Source info;
    info.path = path;
    info.driver = "cut";
    info.data_type = "Float32";
    info.width = info.height = GRID_SIDE;
    info.bands = 1;
    info.unit = "m";
    info.unit_metres = 1;
    info.unit_assumed = false;
    info.georeferenced = info.has_geotransform = true;
    info.ground_width = info.ground_height = ground_size;
    // Makes the automatic choice in choose_sea put the sea at 0 m.
    info.above_sea_level = true;
    RangeCount range;
    count_row(range, field.cells.data(), (int)field.cells.size());
    info.valid_cells = range.valid;
    info.nodata_cells = (long)field.cells.size() - range.valid;
    info.lowest = range.lowest;
    info.highest = range.highest;
    return info;
}

// The land's range comes from the grid, but the sea is chosen from the whole input. A grid lying
// wholly above 0 can therefore still get a sea.
Mapping choose_mapping(const Source& input, const Grid& field, const ImportOptions& opts)
{
    Mapping m;
    RangeCount grid;
    count_row(grid, field.cells.data(), (int)field.cells.size());
    // a grid with no valid cell maps the input's range
    m.lowest = grid.valid ? grid.lowest : input.lowest;
    m.highest = grid.valid ? grid.highest : input.highest;
    choose_sea(input, opts, m);
    // The step is in the input's own unit, which scale_of converts to metres. With the sea at 0
    // and the highest cell at 2490, the 249 steps from 6 to 255 are 10 units each.
    if (!m.sea)
        m.metres_per_step = (m.highest - m.lowest) / (LAND_TOP - LAND_BOTTOM);
    else if (m.highest > m.sea_level)
        m.metres_per_step = (m.highest - m.sea_level) / (LAND_TOP - LAND_BOTTOM);
    // all sea: no land to scale
    return m;
}

uint8_t height_of(float elevation, const Mapping& m)
{
    // Missing cells become the water surface, or the lowest land when there is no sea.
    if (std::isnan(elevation))
        return m.sea ? SEA_TOP : LAND_BOTTOM;
    double v = elevation;
    auto land = [&](double from) {  // from -> 6 .. highest -> 255
        // Flat land would divide by zero below.
        if (m.highest <= from)
            return LAND_BOTTOM;
        // From 0 to 2490, an elevation of 1000 gives 6 + 100 = 106. An elevation of 4 rounds to 6,
        // so land just above the sea never turns into water.
        long h = LAND_BOTTOM + std::lround((v - from) / (m.highest - from) * (LAND_TOP - LAND_BOTTOM));
        return (int)std::clamp(h, (long)LAND_BOTTOM, (long)LAND_TOP);
    };
    if (!m.sea)
        return (uint8_t)land(m.lowest);
    // A cell exactly at sea level is water.
    if (v > m.sea_level)
        return (uint8_t)land(m.sea_level);
    // With nothing deeper than the sea level there is no depth to spread, and the division below
    // would be by zero.
    if (m.sea_level <= m.lowest)
        return SEA_TOP;
    // The sea has its own scale, from 0 at the lowest cell to SEA_TOP at sea level, so
    // metres_per_step holds for land only.
    long h = std::lround((v - m.lowest) / (m.sea_level - m.lowest) * SEA_TOP);
    return (uint8_t)std::clamp(h, 0L, (long)SEA_TOP);
}

std::vector<uint8_t> map_heights(const Grid& field, const Mapping& m)
{
    std::vector<uint8_t> h(field.cells.size());
    for (size_t i = 0; i < h.size(); i++)
        h[i] = height_of(field.cells[i], m);
    return h;
}

WorldScale scale_of(const Source& input, const Mapping& m)
{
    WorldScale s;
    s.vertical_units_per_unit = m.metres_per_step / HEIGHT_SCALE;
    s.vertical_metres_per_unit = s.vertical_units_per_unit * input.unit_metres;
    // Without georeferencing only the vertical scale is filled in.
    if (!input.georeferenced)
        return s;
    // the GRID_SIDE samples cover the whole extent, one unit apart
    s.horizontal_known = true;
    s.x_metres_per_unit = input.ground_width / GRID_SIDE;
    s.z_metres_per_unit = input.ground_height / GRID_SIDE;
    // A flat field without sea has a step of 0, and its exaggeration keeps the default. At 30 m
    // across and 10 m up per unit, it is 3.
    if (s.vertical_metres_per_unit > 0) {
        s.exaggeration_x = s.x_metres_per_unit / s.vertical_metres_per_unit;
        s.exaggeration_z = s.z_metres_per_unit / s.vertical_metres_per_unit;
    }
    return s;
}

// result.input must be filled in before the call, as both the mapping and the scale are taken from
// it. The field must have at least one cell for the maximum.
void map_field(const Grid& field, const ImportOptions& opts, ImportResult& result)
{
    result.map = choose_mapping(result.input, field, opts);
    result.heights = map_heights(field, result.map);
    // The loop adds to these counts, so they are reset for a result that is mapped again.
    result.no_data_cells = result.sea_cells = 0;
    for (size_t i = 0; i < field.cells.size(); i++) {
        result.no_data_cells += std::isnan(field.cells[i]);
        // Where there is a sea, a missing cell counts here as well as under no_data_cells, because
        // height_of gives it SEA_TOP.
        result.sea_cells += result.heights[i] <= SEA_TOP;
    }
    result.top_height = *std::max_element(result.heights.begin(), result.heights.end());
    result.scale = scale_of(result.input, result.map);
}

std::vector<uint8_t> heightmap_bmp(const std::vector<uint8_t>& heights)
{
    // stored row 0 is the bottom of the picture: the raster's last (southern) row
    return bmp::grey_file(GRID_SIDE, GRID_SIDE,
                          [&](int x, int y) { return heights[(size_t)(GRID_SIDE - 1 - y) * GRID_SIDE + x]; });
}

// rgb holds red, green and blue in that order, each with at least FILE_TEXTURE_SIZE squared cells,
// north row first.
std::vector<uint8_t> texture_bmp(const std::vector<Grid>& rgb)
{
    // Missing cells turn black, and values outside a byte are clamped so they cannot spill into
    // the neighbouring channel.
    auto byte = [](float v) { return std::isnan(v) ? 0u : (uint32_t)std::clamp(std::lround(v), 0L, 255L); };
    return bmp::file(FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE, [&](int x, int y) {
        size_t i = (size_t)(FILE_TEXTURE_SIZE - 1 - y) * FILE_TEXTURE_SIZE + x;
        // Red 255, green 128, blue 0 packs to 0xFF8000.
        return byte(rgb[0].cells[i]) << 16 | byte(rgb[1].cells[i]) << 8 | byte(rgb[2].cells[i]);
    });
}

}  // namespace importer
