// SPDX-License-Identifier: MIT
// import.cpp -- the whole import, from reading the raster to the written folder.
#include "importer/gdal/import.h"

#include "sample/sample_terrain.h"
#include "importer/check/check.h"
#include "importer/core/folder.h"
#include "importer/core/mapping.h"
#include "importer/gdal/place.h"
#include "importer/gdal/raster.h"
#include "importer/core/text.h"

#include <sys/stat.h>

namespace importer {

namespace {

// the bytes of CREDIT.txt with a "Credit:" line for each further credit
std::vector<uint8_t> with_credits(std::vector<uint8_t> text, const std::vector<std::string>& credits)
{
    for (const std::string& c : credits) {
        std::string line = "Credit: " + c + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    return text;
}

// does this path name a file (a dangling link counts as missing, as --check says)?
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// the texture for option image, or the sample when none was asked for and dir has none; false with error
bool plan_texture(const std::string& image, const std::string& dir, const char* name,
                  std::vector<uint8_t> (*sample_bytes)(), ImportResult& result, FileList& files, std::string& error)
{
    if (image.empty()) {
        if (exists(join_path(dir, name))) {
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

// read and map the elevation input into result; false with error naming the file
bool make_heights(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    std::vector<Grid> channel(1);
    if (opts.place.wanted) {
        if (!cut_place(opts.place, opts.report, channel[0], result.input, result.cut, error))
            return false;
        map_field(channel[0], opts, result);
        return true;
    }
    ReadOptions how;
    how.report = opts.report;
    how.srs = opts.srs;
    if (!read_raster(opts.input, 1, GRID_SIDE, how, channel, result.input, error)) {
        error = opts.input + ": " + error;
        return false;
    }
    if (result.input.valid_cells == 0) {
        error = opts.input + ": band 1 holds no elevation: every cell is nodata";
        return false;
    }
    map_field(channel[0], opts, result);
    return true;
}

}  // namespace

bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    result = ImportResult();
    result.dir = opts.dir;
    if (!make_heights(opts, result, error))
        return false;
    FileList files;
    files.emplace_back(HEIGHT_FILE_NAME, heightmap_bmp(result.heights));
    if (result.cut.done)
        files.emplace_back(CREDIT_FILE_NAME, with_credits(credit_file(result.cut), opts.credits));
    result.credits = opts.credits;
    files.insert(files.end(), opts.extra_files.begin(), opts.extra_files.end());
    if (!plan_texture(opts.waves, opts.dir, WAVES_FILE_NAME, sample::waves_bmp, result, files, error) ||
        !plan_texture(opts.ground, opts.dir, GROUND_FILE_NAME, sample::ground_bmp, result, files, error))
        return false;
    if (!write_files(opts.dir, files, opts.report, error))
        return false;
    for (const auto& f : files)
        result.written.push_back(f.first);
    return true;
}

}  // namespace importer
