// SPDX-License-Identifier: MIT
// test_page_cut.cpp -- the page's cut of a place (platform/web/place_cut.h) against the importer's GDAL cut of the same pyramid tiles, and its PNG decoding against GDAL's.
//
// The page cannot run GDAL, so it decodes the tiles and warps them itself;
// these hold its steps against GDAL's on tiles GDAL wrote: rough heights
// (noise at the pixel scale, where the resampling's weights show), every
// PNG row filter, a missing tile, the average where the pixels are finer
// than the vertices' spacing and the bilinear where they are coarser.
// zlib inflates here, where the browser's DecompressionStream does in the page.
#include "importer/core/heights_file.h"
#include "importer/core/place_file.h"
#include "importer/gdal/import.h"
#include "importer/gdal/place.h"
#include "importer/core/mapping.h"
#include "importer/core/placement.h"
#include "importer/core/sources.h"
#include "platform/web/page_calls.h"
#include "platform/web/place_cut.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int TILE = place::PYRAMID_TILE;

// a zlib stream inflated; empty when it is damaged
std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = (uInt)stream.size();
    int status = Z_OK;
    while (status == Z_OK) {
        uint8_t chunk[65536];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : std::vector<uint8_t>();
}

// rough heights in metres at a global pyramid pixel: hills, and noise from pixel to pixel
double rough(int z, double gx, double gy)
{
    double s = std::ldexp(1.0, 11 - z);  // the same ground at every zoom, near enough
    double hills = 1500 + 1200 * std::sin(gx * s / 37.0) * std::cos(gy * s / 29.0);
    unsigned h = (unsigned)(gx * 73856093.0) ^ (unsigned)(gy * 19349663.0);
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    return hills + (double)(h % 40000) / 100.0 - 200;  // +-200 m, in steps of a centimetre
}

// pyramid tile (z, x, y) of the rough heights below root as z/x/y.png, written by GDAL's PNG driver
void write_tile(const std::string& root, int z, int x, int y)
{
    std::string dir = root + "/" + std::to_string(z) + "/" + std::to_string(x);
    mkdir((root + "/" + std::to_string(z)).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    fixture::Raster r;
    r.width = r.height = TILE;
    r.type = GDT_Byte;
    r.bands = 3;
    r.band_value = [=](int band, int row, int col) {
        double u = rough(z, (double)x * TILE + col, (double)y * TILE + row) + 32768;
        double whole = std::floor(u);
        return band == 1 ? std::floor(whole / 256) : band == 2 ? std::fmod(whole, 256) : std::floor((u - whole) * 256);
    };
    fixture::write_raster(dir + "/" + std::to_string(y) + ".png", r, "PNG");
}

// the tiles under a square, its zoom, and its resampling, as the importer and the page both find them
struct Plan {
    place::Square square;
    int zoom = 0;
    std::vector<place::PyramidTile> tiles;
    std::string resampling;
};

// the plan of the square of this centre and size
Plan plan(double lat, double lon, double size)
{
    Plan p;
    p.square.centre = {lat, lon};
    p.square.size = size;
    p.zoom = place::pyramid_zoom(lat, size);
    p.tiles = place::pyramid_tiles(place::tiles_extent(p.square), p.zoom);
    p.resampling = place::resampling_for(p.square, place::pyramid_pixel_metres(lat, p.zoom));
    return p;
}

// the page's cut of the plan from the tiles below root (a missing file is a missing tile)
importer::Grid page_cut(const Plan& p, const std::string& root)
{
    web::Mosaic m = web::mosaic_for(p.square, p.zoom);
    for (const place::PyramidTile& t : p.tiles) {
        std::vector<uint8_t> png = fixture::read_bytes(root + "/" + place::pyramid_tile_path(t.z, t.name_x, t.y));
        if (png.empty())
            continue;
        web::PngHeader h;
        std::vector<uint8_t> stream, rgb;
        std::string problem;
        EXPECT_TRUE(web::png_stream(png.data(), png.size(), h, stream, problem)) << problem;
        std::vector<uint8_t> raw = inflated(stream);
        EXPECT_TRUE(web::png_pixels(h, raw.data(), raw.size(), rgb, problem)) << problem;
        web::put_tile(m, t.x, t.y, rgb);
    }
    return web::warp_to_vertices(m, p.square, p.resampling);
}

// the importer's cut of the same square from the same folder
importer::Grid importer_cut(const Plan& p, const std::string& root)
{
    importer::PlaceRequest ask;
    ask.wanted = true;
    ask.lat = p.square.centre.lat;
    ask.lon = p.square.centre.lon;
    ask.size = p.square.size;
    ask.source = "terrarium";
    ask.base_url = root + "/";
    ask.use_cache = false;
    importer::Grid field;
    importer::Source info;
    importer::PlaceCut cut;
    std::string error;
    EXPECT_TRUE(importer::cut_place(ask, importer::Report(), field, info, cut, error)) << error;
    EXPECT_EQ(cut.resampling, p.resampling);
    return field;
}

struct PageCut : ::testing::Test {
    std::string root = fixture::temp_dir();
    void TearDown() override { fixture::remove_tree(root); }
};

TEST_F(PageCut, DecodesEveryRowFilterAsGdalReadsThePixels)
{
    // rows of zeros (no filter pays), gradients and noise, so that the encoder picks every filter
    fixture::Raster r;
    r.width = r.height = TILE;
    r.type = GDT_Byte;
    r.bands = 3;
    r.band_value = [](int band, int row, int col) {
        if (row < 8)
            return 0.0;
        if (row < 128)
            return std::fmod(row * band + col * 3.0, 256);
        return std::fmod(rough(11, col * band, row), 256);
    };
    std::string path = root + "/filters.png";
    fixture::write_raster(path, r, "PNG");
    std::vector<uint8_t> png = fixture::read_bytes(path);
    web::PngHeader h;
    std::vector<uint8_t> stream, rgb;
    std::string problem;
    ASSERT_TRUE(web::png_stream(png.data(), png.size(), h, stream, problem)) << problem;
    EXPECT_EQ(h.width, TILE);
    EXPECT_EQ(h.colour_type, 2);
    std::vector<uint8_t> raw = inflated(stream);
    ASSERT_TRUE(web::png_pixels(h, raw.data(), raw.size(), rgb, problem)) << problem;
    // the encoder's choice of filters covered all five, or this proves less than it says
    int used[5] = {0, 0, 0, 0, 0};
    for (int y = 0; y < h.height; y++)
        used[raw[(size_t)y * (TILE * 3 + 1)] % 5]++;
    for (int f = 0; f < 5; f++)
        EXPECT_GT(used[f], 0) << "no row of the fixture has filter " << f;
    for (int band = 1; band <= 3; band++) {
        int w = 0, hh = 0;
        std::vector<double> gdal = fixture::read_image(path, band, w, hh);
        ASSERT_EQ(gdal.size(), (size_t)TILE * TILE);
        long wrong = 0;
        for (size_t i = 0; i < gdal.size(); i++)
            wrong += rgb[i * 3 + band - 1] != gdal[i];
        EXPECT_EQ(wrong, 0) << "band " << band;
    }
}

TEST_F(PageCut, AnRgbaTileKeepsItsColours)
{
    fixture::Raster r;
    r.width = r.height = TILE;
    r.type = GDT_Byte;
    r.bands = 4;
    r.band_value = [](int band, int row, int col) { return band == 4 ? 255 : (row * 7 + col * band) % 256; };
    fixture::write_raster(root + "/rgba.png", r, "PNG");
    std::vector<uint8_t> png = fixture::read_bytes(root + "/rgba.png"), stream, rgb;
    web::PngHeader h;
    std::string problem;
    ASSERT_TRUE(web::png_stream(png.data(), png.size(), h, stream, problem)) << problem;
    EXPECT_EQ(h.colour_type, 6);
    std::vector<uint8_t> raw = inflated(stream);
    ASSERT_TRUE(web::png_pixels(h, raw.data(), raw.size(), rgb, problem)) << problem;
    EXPECT_EQ(rgb[(10 * TILE + 20) * 3 + 0], (10 * 7 + 20 * 1) % 256);
    EXPECT_EQ(rgb[(10 * TILE + 20) * 3 + 2], (10 * 7 + 20 * 3) % 256);
}

TEST_F(PageCut, SaysWhatIsWrongWithAFileThatIsNoTile)
{
    write_tile(root, 11, 1069, 724);
    const std::vector<uint8_t> good = fixture::read_bytes(root + "/11/1069/724.png");
    fixture::Raster grey;
    grey.width = grey.height = 16;
    grey.type = GDT_UInt16;
    grey.value = [](int row, int col) { return row * 16 + col; };
    fixture::write_raster(root + "/grey16.png", grey, "PNG");
    std::vector<uint8_t> cut_short(good.begin(), good.begin() + good.size() / 2), damaged = good;
    damaged[40] ^= 0x55;  // inside IHDR or the first IDAT: its checksum no longer fits
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"a bitmap", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "is not a PNG image"},
        {"half a tile", cut_short, "cut short"},
        {"a flipped byte", damaged, "checksum"},
        {"16-bit grey", fixture::read_bytes(root + "/grey16.png"), "colour type 0, 16 bits"},
    };
    for (const auto& c : cases) {
        web::PngHeader h;
        std::vector<uint8_t> stream;
        std::string problem;
        EXPECT_FALSE(web::png_stream(c.bytes.data(), c.bytes.size(), h, stream, problem)) << c.what;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
    }
    // pixels cut short after a good header
    web::PngHeader h;
    std::vector<uint8_t> stream, rgb;
    std::string problem;
    ASSERT_TRUE(web::png_stream(good.data(), good.size(), h, stream, problem));
    std::vector<uint8_t> raw = inflated(stream);
    raw.resize(raw.size() - 100);
    EXPECT_FALSE(web::png_pixels(h, raw.data(), raw.size(), rgb, problem));
    EXPECT_NE(problem.find("cut short"), std::string::npos) << problem;
}

TEST_F(PageCut, AgreesWithTheImportersWarp)
{
    // the average of a 20 km square at zoom 11, with the tile under its north-west corner missing (open sea);
    // one across the antimeridian, its western tiles named from the world's east end;
    // the bilinear of a 1 km square near the equator, where zoom 15's pixels are wider than the spacing
    const struct {
        const char* what;
        double lat, lon, size;
        const char* resampling;
        bool one_missing;
    } cases[] = {
        {"20 km in the Alps", 46.55, 7.98, 20000, "average", true},
        {"20 km across the antimeridian", -17.5, 179.95, 20000, "average", false},
        {"1 km on the equator", 0.3, 10.2, 1000, "bilinear", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plan p = plan(c.lat, c.lon, c.size);
        ASSERT_EQ(p.resampling, c.resampling);
        double corner_x, corner_y;
        place::pyramid_pixel(place::vertex_position(p.square, 0, 0), p.zoom, corner_x, corner_y);
        for (const place::PyramidTile& t : p.tiles)
            if (!(c.one_missing && t.x == (int)(corner_x / TILE) && t.y == (int)(corner_y / TILE)))
                write_tile(root, p.zoom, t.name_x, t.y);
        importer::Grid gdal = importer_cut(p, root), page = page_cut(p, root);
        ASSERT_EQ(gdal.cells.size(), page.cells.size());
        double worst = 0, sea = 0;
        for (size_t i = 0; i < gdal.cells.size(); i++) {
            worst = std::max(worst, (double)std::fabs(gdal.cells[i] - page.cells[i]));
            sea += gdal.cells[i] == 0;
        }
        // float rounding of sums of a few hundred metres-scale values; a misplaced weight is metres off
        EXPECT_LT(worst, 0.01) << "the page's cut is up to " << worst << " m from GDAL's";
        if (c.one_missing) {
            EXPECT_GT(sea, 0) << "the missing tile lies outside the square: the case proves nothing of it";
        }
    }
}

// the strings of the JSON list named key in text (paths hold no quote or backslash)
std::vector<std::string> json_strings(const std::string& text, const std::string& key)
{
    std::vector<std::string> out;
    size_t at = text.find("\"" + key + "\": [");
    size_t end = text.find(']', at);
    for (size_t q = text.find('"', text.find('[', at)); at != std::string::npos && q < end; q = text.find('"', q + 1)) {
        size_t close = text.find('"', q + 1);
        out.push_back(text.substr(q + 1, close - q - 1));
        q = close;
    }
    return out;
}

// the bytes of the bridge's buffer
std::vector<uint8_t> bridge_buffer()
{
    const uint8_t* at = web_place_buffer(-1);
    return std::vector<uint8_t>(at, at + web_place_buffer_size());
}

// the page's heightmap of a place made through the bridge as the page makes it, from the tiles below root;
// the tile paths it asked for
std::vector<uint8_t> bridge_heightmap(const std::string& where, const std::string& size, const std::string& root,
                                      std::vector<std::string>& asked)
{
    std::string plan = web_place_plan(where.c_str(), size.c_str());
    EXPECT_EQ(plan.find("problem"), std::string::npos) << plan;
    asked = json_strings(plan, "tiles");
    for (size_t k = 0; k < asked.size(); k++) {
        std::vector<uint8_t> png = fixture::read_bytes(root + "/" + asked[k]);
        if (png.empty())
            continue;  // as the page takes a 404
        memcpy(web_place_buffer((int)png.size()), png.data(), png.size());
        EXPECT_STREQ(web_place_png((int)k), "") << asked[k];
        std::vector<uint8_t> raw = inflated(bridge_buffer());
        memcpy(web_place_buffer((int)raw.size()), raw.data(), raw.size());
        EXPECT_STREQ(web_place_pixels((int)k), "") << asked[k];
    }
    web_place_finish();
    return bridge_buffer();
}

// the heightmap the bridge's mapping makes of a grid of metres (as web_place_finish maps it)
std::vector<uint8_t> mapped(importer::Grid field, const Plan& p)
{
    importer::ImportResult result;
    result.input = importer::cut_source(field, std::string("terrarium cut round ") + place::describe(p.square.centre),
                                        place::spacing(p.square) * importer::GRID_SIDE);
    importer::map_field(field, importer::ImportOptions(), result);
    return importer::heightmap_bmp(result.heights);
}

TEST_F(PageCut, TheBridgeCutsAsThePageCutDoesAndFetchesNoTileItDoesNotRead)
{
    // the bridge's own plan, tile numbering and placement: across the antimeridian its western tiles are named
    // from the world's east end and placed west of the others; every tile it asks for is one the cut reads
    const struct {
        const char* what;
        double lat, lon;
        const char* where;
        const char* size;
        double metres;
    } cases[] = {
        {"20 km across the antimeridian", -17.5, 179.95, "-17.5, 179.95", "20 km", 20000},
        {"20 km in the Alps", 46.55, 7.98, "46.55, 7.98", "20 km", 20000},
        {"1 km on the equator", 0.3, 10.2, "0.3, 10.2", "1 km", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Plan p = plan(c.lat, c.lon, c.metres);
        for (const place::PyramidTile& t : p.tiles)
            write_tile(root, p.zoom, t.name_x, t.y);
        std::vector<std::string> asked;
        std::vector<uint8_t> bridge = bridge_heightmap(c.where, c.size, root, asked);
        EXPECT_EQ(bridge, mapped(page_cut(p, root), p)) << "the bridge's heightmap is not the page cut's";
        // each tile left out changes the cut, so none asked for is idle
        for (size_t k = 0; k < asked.size(); k++) {
            std::string path = root + "/" + asked[k], aside = path + ".aside";
            ASSERT_EQ(rename(path.c_str(), aside.c_str()), 0) << path;
            std::vector<std::string> again;
            EXPECT_NE(bridge_heightmap(c.where, c.size, root, again), bridge) << asked[k] << " is fetched but not read";
            rename(aside.c_str(), path.c_str());
        }
        EXPECT_LE(asked.size(), p.tiles.size());
        fixture::remove_tree(root);
        mkdir(root.c_str(), 0755);
    }
}

// the page's cut writes the importer's place.txt, heights.pgm and colors.bmp (the altitude tint) for the same place
TEST_F(PageCut, WritesTheImportersPlaceFiles)
{
    Plan p = plan(46.55, 7.98, 20000);
    for (const place::PyramidTile& t : p.tiles)
        write_tile(root, p.zoom, t.name_x, t.y);
    importer::ImportOptions o;
    o.place.wanted = true;
    o.place.lat = 46.55;
    o.place.lon = 7.98;
    o.place.size = 20000;
    o.place.source = "terrarium";
    o.place.base_url = root + "/";
    o.place.use_cache = false;
    o.cover = "none";
    o.dir = root + "/out";
    importer::ImportResult r;
    std::string error, problem;
    ASSERT_TRUE(importer::import_terrain(o, r, error)) << error;
    importer::FileList page;
    web::cut_files(page_cut(p, root), p.square, "terrarium", page);
    ASSERT_EQ(page.size(), 4u);
    for (const auto& f : page)
        EXPECT_TRUE(std::find(r.written.begin(), r.written.end(), f.first) != r.written.end()) << f.first;
    auto bytes = [&](const char* name) {
        for (const auto& f : page)
            if (f.first == name)
                return f.second;
        return std::vector<uint8_t>();
    };
    // place.txt: the same facts; the cuts' float sums differ by far less than a step
    importer::PlaceFacts a, b;
    std::vector<uint8_t> mine = fixture::read_bytes(o.dir + "/place.txt"), theirs = bytes("place.txt");
    ASSERT_TRUE(importer::parse_place_text(std::string(mine.begin(), mine.end()), a, problem)) << problem;
    ASSERT_TRUE(importer::parse_place_text(std::string(theirs.begin(), theirs.end()), b, problem)) << problem;
    EXPECT_NEAR(a.height_step_m, b.height_step_m, 1e-4);
    EXPECT_NEAR(a.height_base_m, b.height_base_m, 1e-2);
    EXPECT_EQ(a.heights_step_m, b.heights_step_m);
    EXPECT_NEAR(a.heights_base_m, b.heights_base_m, a.heights_step_m);
    EXPECT_EQ(a.metres_per_unit_x, b.metres_per_unit_x);
    EXPECT_EQ(a.metres_per_unit_z, b.metres_per_unit_z);
    EXPECT_EQ(a.sea_level_m, b.sea_level_m);
    EXPECT_EQ(a.centre_lat, b.centre_lat);
    EXPECT_EQ(a.centre_lon, b.centre_lon);
    EXPECT_EQ(a.crs, b.crs);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.credit, b.credit);
    // heights.pgm: the same metres within a step and the cuts' difference
    int w = 0, h = 0;
    std::vector<uint16_t> va, vb;
    ASSERT_TRUE(importer::read_heights_pgm(fixture::read_bytes(o.dir + "/heights.pgm"), w, h, va, problem));
    ASSERT_TRUE(importer::read_heights_pgm(bytes("heights.pgm"), w, h, vb, problem));
    ASSERT_EQ(va.size(), vb.size());
    double worst = 0;
    for (size_t i = 0; i < va.size(); i++)
        worst = std::max(worst, std::fabs((a.heights_base_m + va[i] * a.heights_step_m) -
                                          (b.heights_base_m + vb[i] * b.heights_step_m)));
    EXPECT_LE(worst, a.heights_step_m + 0.01);
    // colors.bmp: the same tint, a unit at most where a height sits on a blend's rounding
    std::vector<uint8_t> ca = fixture::read_bytes(o.dir + "/colors.bmp"), cb = bytes("colors.bmp");
    ASSERT_EQ(ca.size(), cb.size());
    int off = 0;
    for (size_t i = 0; i < ca.size(); i++)
        off = std::max(off, std::abs(ca[i] - cb[i]));
    EXPECT_LE(off, 1);
}

}  // namespace
