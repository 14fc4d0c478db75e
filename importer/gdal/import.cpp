// SPDX-License-Identifier: MIT
// import.cpp -- the whole import, from reading the raster to the written folder.
#include "importer/gdal/import.h"

#include "sample/sample_terrain.h"
#include "importer/check/check.h"
#include "importer/core/folder.h"
#include "importer/core/mapping.h"
#include "importer/core/palette.h"
#include "importer/core/place_file.h"
#include "importer/core/heights_file.h"
#include "importer/gdal/cover.h"
#include "importer/gdal/georef.h"
#include "importer/gdal/place.h"
#include "importer/gdal/isolated_read.h"
#include "importer/gdal/raster.h"
#include "importer/core/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// where a file comes in the writing order (and so in the summary): heights, credit, any other, water, ground
int writing_rank(const std::string& name)
{
    if (name == HEIGHT_FILE_NAME)
        return 0;
    if (name == CREDIT_FILE_NAME)
        return 1;
    return name == WAVES_FILE_NAME ? 3 : name == GROUND_FILE_NAME ? 4 : 2;
}

// does path hold a credit this importer wrote for a place (its first words)?
bool is_our_credit(const std::string& path)
{
    static const char head[] = "The heights of heightmap.bmp were cut from ";
    char start[sizeof head] = "";
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f)
        return false;
    size_t n = fread(start, 1, sizeof head - 1, f);
    fclose(f);
    return n == sizeof head - 1 && memcmp(start, head, n) == 0;
}

// guarded_read (isolated_read.h), in a child process of its own when opts ask for it
bool read_input(const ImportOptions& opts, const std::string& path, int channels, int side, const ReadOptions& how,
                std::vector<Grid>& out, Source& info, std::string& error)
{
    if (opts.isolated)
        return isolated_read(path, channels, side, how, out, info, error);
    return guarded_read(path, channels, side, how, out, info, error);
}

// the texture made from option image into files; false with error
bool read_texture(const ImportOptions& opts, const std::string& image, const char* name, FileList& files,
                  std::string& error)
{
    std::vector<Grid> rgb;
    Source info;
    if (!read_input(opts, image, 3, FILE_TEXTURE_SIZE, ReadOptions(), rgb, info, error)) {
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

// Under the folder's lock, from dir as it is then: a texture no image was
// given for is kept when dir has it, else our sample; our credit of a
// place goes when the heights are no longer a place's.
void plan_under_lock(const std::string& dir, const ImportOptions& opts, ImportResult& result, FolderChange& change)
{
    const std::pair<const std::string*, const char*> textures[] = {{&opts.waves, WAVES_FILE_NAME},
                                                                   {&opts.ground, GROUND_FILE_NAME}};
    for (const auto& [image, name] : textures) {
        if (!image->empty())
            continue;
        if (exists(join_path(dir, name))) {
            result.kept.push_back(name);
            if (!check_file(dir, name).empty())
                result.kept_unfit.push_back(name);
        } else {
            change.files.emplace_back(name, name == std::string(WAVES_FILE_NAME) ? sample::waves_bmp()
                                                                                 : sample::ground_bmp());
            result.sampled.push_back(name);
        }
    }
    if (!result.cut.done && is_our_credit(join_path(dir, CREDIT_FILE_NAME)))
        change.removed.push_back(CREDIT_FILE_NAME);
}

// the square a place request names
place::Square square_of(const PlaceRequest& p)
{
    place::Square sq;
    sq.centre = {p.lat, p.lon};
    sq.size = p.size;
    return sq;
}

// read and map the elevation input into result and channel[0]; false with error naming the file
bool make_heights(const ImportOptions& opts, ImportResult& result, std::vector<Grid>& channel, std::string& error)
{
    if (opts.place.wanted) {
        if (!cut_place(opts.place, opts.report, channel[0], result.input, result.cut, error))
            return false;
        map_field(channel[0], opts, result);
        result.where = place_of_square(square_of(opts.place));
        return true;
    }
    ReadOptions how;
    how.report = opts.report;
    how.srs = opts.srs;
    if (!read_input(opts, opts.input, 1, GRID_SIDE, how, channel, result.input, error)) {
        error = opts.input + ": " + error;
        return false;
    }
    if (result.input.valid_cells == 0) {
        error = opts.input + ": band 1 holds no elevation: every cell is nodata";
        return false;
    }
    map_field(channel[0], opts, result);
    result.where = place_of_raster(result.input);
    return true;
}

// The vertices' colours: from --ground's image where it can be placed,
// else the land cover, else the tint by real altitude; false with error
// when a cover the user named cannot be read.
bool make_colours(const ImportOptions& opts, const std::vector<double>& metres, ImportResult& result,
                  std::vector<uint32_t>& rgb, std::string& error)
{
    Colouring& c = result.colours;
    std::vector<uint32_t> tint = altitude_colours(metres, result);
    std::string why;
    if (!opts.ground.empty() && image_colours(opts.ground, result.where, rgb, why)) {
        c.how = "image";
        c.source = opts.ground;
        return true;
    }
    if (!why.empty() && why.find("no coordinate system") == std::string::npos) {
        c.notice = opts.ground + " colours ground.bmp only: it " + why;
        report_notice(opts.report, c.notice);
    }
    CoverChoice cover = choose_cover(opts);
    std::vector<uint8_t> classes;
    if (cover.read) {
        if (read_cover(square_of(opts.place), cover.base, opts.place.use_cache, opts.report, classes, c, why)) {
            rgb = cover_colours(classes, tint, c.covered);
            return true;
        }
        if (cover.required) {
            error = "--cover: " + why;
            return false;
        }
        c = Colouring();
        c.notice = "the ground is tinted by altitude: the land cover cannot be read: " + why;
        report_notice(opts.report, c.notice);
    }
    c.how = "altitude tint";
    rgb = tint;
    return true;
}

// the lines of CREDIT.txt for the cut, the options' further credits and the land cover
std::vector<uint8_t> credits(const ImportResult& r, const std::vector<std::string>& more)
{
    std::vector<uint8_t> bytes = with_credits(credit_file(r.cut), more);
    if (r.colours.how == "land cover") {
        std::string text = "\nThe colours of colors.bmp come from " + r.colours.source + ".\nCredit: " +
                           r.colours.credit + "\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// Where the grid is placed, the files that say so (place.txt, heights.pgm,
// colors.bmp, the georeferencing) into files; else their names into stale.
bool plan_place(const ImportOptions& opts, const Grid& field, ImportResult& result, FileList& files,
                std::vector<std::string>& stale, std::string& error)
{
    if (!placeable(result)) {
        stale = {PLACE_FILE_NAME, HEIGHTS_FILE_NAME, COLORS_FILE_NAME, GEOREF_FILE_NAME};
        return true;
    }
    std::vector<double> metres = field_metres(field, result);
    std::vector<uint32_t> rgb;
    if (!make_colours(opts, metres, result, rgb, error))
        return false;
    add_place_files(metres, result, files);
    files.emplace_back(COLORS_FILE_NAME, colors_bmp(rgb));
    files.emplace_back(GEOREF_FILE_NAME, georef_file(result.where));
    return true;
}

}  // namespace

CoverChoice choose_cover(const ImportOptions& opts)
{
    CoverChoice c;
    c.required = opts.cover == COVER_NAME;
    c.base = opts.cover_url.empty() ? COVER_BASE_URL : opts.cover_url;
    if (opts.cover != "none" && opts.place.wanted)
        c.read = c.required || (opts.place.base_url.empty() && within_cover(square_of(opts.place)));
    return c;
}

bool import_terrain(const ImportOptions& opts, ImportResult& result, std::string& error)
{
    result = ImportResult();
    result.dir = opts.dir;
    std::vector<Grid> channel(1);
    if (!make_heights(opts, result, channel, error))
        return false;
    FileList files, textures, placed;
    std::vector<std::string> stale;
    // the textures first: a damaged image is named as the texture it is
    if ((!opts.waves.empty() && !read_texture(opts, opts.waves, WAVES_FILE_NAME, textures, error)) ||
        (!opts.ground.empty() && !read_texture(opts, opts.ground, GROUND_FILE_NAME, textures, error)) ||
        !plan_place(opts, channel[0], result, placed, stale, error))
        return false;
    files.emplace_back(HEIGHT_FILE_NAME, heightmap_bmp(result.heights));
    if (result.cut.done)
        files.emplace_back(CREDIT_FILE_NAME, credits(result, opts.credits));
    result.credits = opts.credits;
    files.insert(files.end(), opts.extra_files.begin(), opts.extra_files.end());
    files.insert(files.end(), placed.begin(), placed.end());
    files.insert(files.end(), textures.begin(), textures.end());
    auto plan = [&](const std::string& dir, FolderChange& change, std::string&) {
        plan_under_lock(dir, opts, result, change);
        result.removed = change.removed;
        for (const std::string& name : stale)  // the place's files an earlier import left: gone with the renames
            if (exists(join_path(dir, name)))
                change.removed.push_back(name);
        std::stable_sort(change.files.begin(), change.files.end(),
                         [](const auto& a, const auto& b) { return writing_rank(a.first) < writing_rank(b.first); });
        for (const auto& f : change.files)
            result.written.push_back(f.first);
        return true;
    };
    return change_folder(opts.dir, files, plan, opts.report, error);
}

}  // namespace importer
