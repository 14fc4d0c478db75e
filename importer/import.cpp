// SPDX-License-Identifier: MIT
// import.cpp -- the height mapping, the file images and the whole import, from reading to the written folder.
#include "importer/import.h"

#include "common/shared.h"
#include "importer/check.h"
#include "importer/raster_parts.h"
#include "importer/text.h"
#include "assets/bmp_file.h"
#include "assets/sample_terrain.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace importer {

namespace {

// does this path name a file (a dangling link counts as missing, as --check says)?
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// the sea level and why, from the options and the input's full range
void choose_sea(const Source& input, const ImportOptions& opts, Mapping& m)
{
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
        if (input.lowest < 0) {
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

// the texture for option image, or the sample when none was asked for and dir has none; false with error
bool plan_texture(const std::string& image, const std::string& dir, const char* name,
                  std::vector<uint8_t> (*sample_bytes)(), ImportResult& result, FileList& files, std::string& error)
{
    if (image.empty()) {
        if (exists(dir + "/" + name)) {
            result.kept.push_back(name);
            if (!check_file(dir, name).empty())
                result.kept_unfit.push_back(name);
            return true;
        }
        files.emplace_back(name, sample_bytes());
        result.sampled.push_back(name);
        return true;
    }
    std::vector<Grid> rgb;
    Source info;
    if (!read_raster(image, 3, FILE_TEXTURE_SIZE, ReadOptions(), rgb, info, error)) {
        error = image + ": " + error;
        return false;
    }
    // 16-bit images come down to 8 bits; others are taken as 0..255
    float to_byte = info.data_type == "UInt16" ? 255.0f / 65535.0f : 1.0f;
    for (Grid& channel : rgb)
        for (float& v : channel.cells)
            v *= to_byte;
    files.emplace_back(name, texture_bmp(rgb));
    return true;
}

// the heights of the field under the mapping, with the counts the summary gives
void map_field(const Grid& field, ImportResult& result)
{
    result.heights = map_heights(field, result.map);
    for (size_t i = 0; i < field.cells.size(); i++) {
        result.no_data_cells += std::isnan(field.cells[i]);
        result.sea_cells += result.heights[i] <= SEA_TOP;
    }
    result.top_height = *std::max_element(result.heights.begin(), result.heights.end());
}

// read and map the elevation input into result; false with error naming the file
bool make_heights(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    std::vector<Grid> channel;
    ReadOptions how;
    how.progress = true;
    how.srs = opts.srs;
    if (!read_raster(opts.input, 1, GRID_SIDE, how, channel, result.input, error)) {
        error = opts.input + ": " + error;
        return false;
    }
    if (result.input.valid_cells == 0) {
        error = opts.input + ": band 1 holds no elevation: every cell is nodata";
        return false;
    }
    result.map = choose_mapping(result.input, channel[0], opts);
    map_field(channel[0], result);
    result.scale = scale_of(result.input, result.map);
    return true;
}

}  // namespace

Mapping choose_mapping(const Source& input, const Grid& field, const ImportOptions& opts)
{
    Mapping m;
    RangeCount grid;
    count_row(grid, field.cells.data(), (int)field.cells.size());
    // a grid with no valid cell maps the input's range
    m.lowest = grid.valid ? grid.lowest : input.lowest;
    m.highest = grid.valid ? grid.highest : input.highest;
    choose_sea(input, opts, m);
    if (!m.sea)
        m.metres_per_step = (m.highest - m.lowest) / (LAND_TOP - LAND_BOTTOM);
    else if (m.highest > m.sea_level)
        m.metres_per_step = (m.highest - m.sea_level) / (LAND_TOP - LAND_BOTTOM);
    // all sea: no land to scale
    return m;
}

uint8_t height_of(float elevation, const Mapping& m)
{
    if (std::isnan(elevation))
        return m.sea ? SEA_TOP : LAND_BOTTOM;
    double v = elevation;
    auto land = [&](double from) {  // from -> 6 .. highest -> 255
        if (m.highest <= from)
            return LAND_BOTTOM;
        long h = LAND_BOTTOM + std::lround((v - from) / (m.highest - from) * (LAND_TOP - LAND_BOTTOM));
        return (int)std::clamp(h, (long)LAND_BOTTOM, (long)LAND_TOP);
    };
    if (!m.sea)
        return (uint8_t)land(m.lowest);
    if (v > m.sea_level)
        return (uint8_t)land(m.sea_level);
    if (m.sea_level <= m.lowest)
        return SEA_TOP;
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

std::vector<uint8_t> heightmap_bmp(const std::vector<uint8_t>& heights)
{
    // stored row 0 is the bottom of the picture: the raster's last (southern) row
    return bmp::grey_file(GRID_SIDE, GRID_SIDE,
                          [&](int x, int y) { return heights[(size_t)(GRID_SIDE - 1 - y) * GRID_SIDE + x]; });
}

std::vector<uint8_t> texture_bmp(const std::vector<Grid>& rgb)
{
    auto byte = [](float v) { return std::isnan(v) ? 0u : (uint32_t)std::clamp(std::lround(v), 0L, 255L); };
    return bmp::file(FILE_TEXTURE_SIZE, FILE_TEXTURE_SIZE, [&](int x, int y) {
        size_t i = (size_t)(FILE_TEXTURE_SIZE - 1 - y) * FILE_TEXTURE_SIZE + x;
        return byte(rgb[0].cells[i]) << 16 | byte(rgb[1].cells[i]) << 8 | byte(rgb[2].cells[i]);
    });
}

WorldScale scale_of(const Source& input, const Mapping& m)
{
    WorldScale s;
    s.vertical_units_per_unit = m.metres_per_step / HEIGHT_SCALE;
    s.vertical_metres_per_unit = s.vertical_units_per_unit * input.unit_metres;
    if (!input.georeferenced)
        return s;
    // the GRID_SIDE samples cover the whole extent, one unit apart
    s.horizontal_known = true;
    s.x_metres_per_unit = input.ground_width / GRID_SIDE;
    s.z_metres_per_unit = input.ground_height / GRID_SIDE;
    if (s.vertical_metres_per_unit > 0) {
        s.exaggeration_x = s.x_metres_per_unit / s.vertical_metres_per_unit;
        s.exaggeration_z = s.z_metres_per_unit / s.vertical_metres_per_unit;
    }
    return s;
}

bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    result = ImportResult();
    result.dir = opts.dir;
    if (!make_heights(opts, result, error))
        return false;
    FileList files;
    files.emplace_back(HEIGHT_FILE_NAME, heightmap_bmp(result.heights));
    if (!plan_texture(opts.waves, opts.dir, WAVES_FILE_NAME, sample::waves_bmp, result, files, error) ||
        !plan_texture(opts.ground, opts.dir, GROUND_FILE_NAME, sample::ground_bmp, result, files, error))
        return false;
    if (!write_files(opts.dir, files, error))
        return false;
    for (const auto& f : files)
        result.written.push_back(f.first);
    return true;
}

}  // namespace importer
