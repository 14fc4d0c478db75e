// SPDX-License-Identifier: MIT
// test_place_files.cpp -- the files a placed import writes, without GDAL: place.txt read back, the 16-bit heights' round trip, the palette and the altitude tint.
#include "importer/core/heights_file.h"
#include "importer/core/mapping.h"
#include "importer/core/palette.h"
#include "importer/core/place_file.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int N = importer::GRID_SIDE;

// the red, green and blue of a colour
struct Rgb {
    int r, g, b;
};
Rgb split(uint32_t c) { return {(int)(c >> 16 & 0xff), (int)(c >> 8 & 0xff), (int)(c & 0xff)}; }

// every field of place.txt survives the text exactly, numbers that print badly and absent keys included
TEST(PlaceFile, TextReadsBackToTheSameFacts)
{
    importer::PlaceFacts alpine;
    alpine.height_base_m = -12.5;
    alpine.height_step_m = 0.1 + 0.2;  // no short decimal
    alpine.heights_file = HEIGHTS_FILE_NAME;
    alpine.heights_base_m = 1024.25;
    alpine.heights_step_m = 1.0 / 64;
    alpine.sea = true;
    alpine.sea_level_m = 0;
    alpine.metres_per_unit_x = 20000.0 / 256;
    alpine.metres_per_unit_z = 20000.0 / 256;
    alpine.centre_known = true;
    alpine.centre_lat = 46.55;
    alpine.centre_lon = -7.98;
    alpine.crs = "+proj=aeqd +lat_0=46.55 +lon_0=-7.98 +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs";
    alpine.source = "Copernicus GLO-30 (30 m)";
    alpine.credit = "produced using Copernicus WorldDEM-30 (c) DLR e.V. 2010-2014";
    importer::PlaceFacts bare;  // no sea, no centre, no full-precision file, no texts
    bare.height_step_m = 3.0e-7;
    bare.metres_per_unit_x = 1.0 / 3;
    bare.metres_per_unit_z = 7.0 / 3;
    for (const importer::PlaceFacts& f : {alpine, bare}) {
        std::string text = importer::place_text(f), problem;
        importer::PlaceFacts back;
        ASSERT_TRUE(importer::parse_place_text(text, back, problem)) << problem << "\n" << text;
        EXPECT_EQ(back.height_base_m, f.height_base_m) << text;
        EXPECT_EQ(back.height_step_m, f.height_step_m) << text;
        EXPECT_EQ(back.heights_file, f.heights_file);
        EXPECT_EQ(back.heights_base_m, f.heights_base_m);
        EXPECT_EQ(back.heights_step_m, f.heights_step_m);
        EXPECT_EQ(back.sea, f.sea) << text;
        EXPECT_EQ(back.sea_level_m, f.sea_level_m);
        EXPECT_EQ(back.metres_per_unit_x, f.metres_per_unit_x) << text;
        EXPECT_EQ(back.metres_per_unit_z, f.metres_per_unit_z);
        EXPECT_EQ(back.centre_known, f.centre_known);
        EXPECT_EQ(back.centre_lat, f.centre_lat);
        EXPECT_EQ(back.centre_lon, f.centre_lon);
        EXPECT_EQ(back.crs, f.crs);
        EXPECT_EQ(back.source, f.source);
        EXPECT_EQ(back.credit, f.credit);
        EXPECT_EQ(text.rfind("# place.txt", 0), 0u) << "the file says what it is first";
    }
    // the shared order of the keys
    std::string text = importer::place_text(alpine);
    const char* order[] = {"height_base_m", "height_step_m", "heights_file", "heights_base_m", "heights_step_m",
                           "sea_level_m", "metres_per_unit_x", "metres_per_unit_z", "centre_lat", "centre_lon",
                           "crs", "source", "credit"};
    size_t at = 0;
    for (const char* key : order) {
        size_t found = text.find(std::string("\n") + key + " = ", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in\n" << text;
        at = found + 1;
    }
    EXPECT_NE(importer::place_text(bare).find("sea_level_m = none"), std::string::npos);
}

// heightmap.bmp's bytes decode to the field's metres through place.txt's base and step, whatever the field:
// land and sea, all sea, flat land, flat at the sea level; the step is never 0 (readers refuse that)
TEST(PlaceFile, ByteStepDecodesTheHeightmapToMetres)
{
    const struct {
        const char* what;
        double lowest, highest;
        bool sea_given;
        double sea_level;
    } cases[] = {
        {"an alpine square with a lake below the sea level", -20, 4100, true, 0},
        {"open sea", -3800, -5, true, 0},
        {"a flat plateau", 1250, 1250, false, 0},
        {"a flat sea at its level", 0, 0, true, 0},
        {"land without sea", 200, 900, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        importer::Grid field;
        field.width = field.height = N;
        field.cells.resize((size_t)N * N);
        for (size_t i = 0; i < field.cells.size(); i++)
            field.cells[i] = (float)(c.lowest + (c.highest - c.lowest) * std::fmod(i * 0.7548776662, 1.0));
        field.cells[0] = (float)c.lowest;
        field.cells[1] = (float)c.highest;
        importer::ImportOptions o;
        o.sea = c.sea_given ? importer::ImportOptions::SEA_GIVEN : importer::ImportOptions::SEA_NONE;
        o.sea_level = c.sea_level;
        importer::ImportResult r;
        r.input = importer::cut_source(field, "test", 20000);
        importer::map_field(field, o, r);
        importer::PlaceFacts f = importer::place_facts(r);
        ASSERT_GT(f.height_step_m, 0);
        bool land = false;
        for (uint8_t h : r.heights)
            land |= h > importer::SEA_TOP;
        double worst = 0;
        for (size_t i = 0; i < field.cells.size(); i++)
            if (!land || r.heights[i] > importer::SEA_TOP)  // with land, the sea bytes map the floor on their own
                worst = std::max(worst, std::fabs(f.height_base_m + r.heights[i] * f.height_step_m - field.cells[i]));
        double half = c.highest > c.lowest ? f.height_step_m / 2 : 0;
        EXPECT_LE(worst, half + 1e-3);
    }
}

// what a reader takes and refuses: unknown keys and comments pass, a broken line or number does not
TEST(PlaceFile, ReaderIgnoresUnknownKeysAndRefusesBrokenLines)
{
    const struct {
        const char* text;
        bool ok;
        const char* says;
    } cases[] = {
        {"# a comment\n\nheight_step_m = 2.5   # trailing comment\nfuture_key = 7\n", true, ""},
        {"height_step_m 2.5\n", false, "line 1 is not 'key = value'"},
        {"sea_level_m = none\nheight_base_m = twelve\n", false, "line 2: height_base_m is not a number"},
        {"metres_per_unit_x = 1e999\n", false, "not a number"},
    };
    for (const auto& c : cases) {
        importer::PlaceFacts f;
        std::string problem;
        EXPECT_EQ(importer::parse_place_text(c.text, f, problem), c.ok) << c.text;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
    }
}

// the 16-bit heights read back equal the metres within half a step, a step of 0.25 m or finer, finer for small ranges
TEST(HeightsFile, RoundTripHoldsTheMetresWithinHalfAStep)
{
    const struct {
        const char* what;
        double lowest, highest;
        double coarsest_step;  // the step may be no coarser
    } cases[] = {
        {"a 1 km square of 250 m relief", 1200, 1450, 1.0 / 256},
        {"an alpine square", 560, 4158, 1.0 / 16},
        {"the deepest sea to the highest summit", -10994, 8849, 0.5},
        {"a flat square", 312.5, 312.5, 1.0 / 1024},
        {"a square below the sea", -80.3, -2.1, 1.0 / 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        importer::HeightsScale s = importer::heights_scale(c.lowest, c.highest);
        EXPECT_LE(s.step_m, c.coarsest_step);
        EXPECT_LE(s.base_m, c.lowest);
        std::vector<double> metres((size_t)N * N);
        for (size_t i = 0; i < metres.size(); i++)  // every value of the range, irregularly
            metres[i] = c.lowest + (c.highest - c.lowest) * std::fmod(i * 0.6180339887, 1.0);
        metres[0] = c.lowest;
        metres[1] = c.highest;
        metres[2] = NAN;  // a cell with no data takes the blank
        std::vector<uint8_t> file = importer::heights_pgm(metres, s, c.lowest);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "P5\n257 257\n65535");
        int w = 0, h = 0;
        std::vector<uint16_t> values;
        std::string problem;
        ASSERT_TRUE(importer::read_heights_pgm(file, w, h, values, problem)) << problem;
        ASSERT_EQ(w, N);
        ASSERT_EQ(h, N);
        double worst = 0;
        for (size_t i = 0; i < metres.size(); i++) {
            double want = std::isnan(metres[i]) ? c.lowest : metres[i];
            worst = std::max(worst, std::fabs(s.base_m + values[i] * s.step_m - want));
        }
        EXPECT_LE(worst, s.step_m / 2 + 1e-9);
    }
}

// the PGM is big-endian, and rows run top down as in heightmap.bmp's picture; GDAL reads it the same
TEST(HeightsFile, GdalReadsTheSamePictureAsHeightmapBmp)
{
    std::vector<double> metres((size_t)N * N);
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++)
            metres[(size_t)r * N + c] = r * 1000.0 + c;  // row 0 is the north
    importer::HeightsScale s = importer::heights_scale(0, 256256);
    std::string dir = fixture::temp_dir(), path = dir + "/heights.pgm";
    fixture::write_bytes(path, importer::heights_pgm(metres, s, 0));
    int w = 0, h = 0;
    std::vector<double> read = fixture::read_image(path, 1, w, h);
    fixture::remove_tree(dir);
    ASSERT_EQ(read.size(), metres.size());
    EXPECT_NEAR(s.base_m + read[(size_t)3 * N + 5] * s.step_m, 3005, s.step_m);
    EXPECT_NEAR(s.base_m + read[(size_t)250 * N + 200] * s.step_m, 250200, s.step_m);
}

// real altitude in metres decides the tint, with a snow line that falls towards the poles
TEST(Palette, AltitudeTintFollowsRealMetresAndLatitude)
{
    auto green = [](Rgb c) { return c.g > c.r && c.g > c.b; };
    auto brown = [](Rgb c) { return c.r > c.g && c.g > c.b && c.r - c.b > 25; };
    auto grey = [](Rgb c) { return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r < 200; };
    auto white = [](Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; };
    auto blue = [](Rgb c) { return c.b > c.r + 40 && c.b > c.g; };
    const struct {
        double metres, lat;
        bool water;
        bool (*is)(Rgb);
        const char* what;
    } cases[] = {
        {150, 46, false, +green, "lowland"},
        {1200, 46, false, +green, "hills"},
        {2250, 46, false, +brown, "above 2,000 m"},
        {2700, 46, false, +grey, "rock"},
        {3400, 46, false, +white, "above the Alps' snow line"},
        {3400, 0, false, +grey, "no snow at 3,400 m on the equator"},
        {5300, -3, false, +white, "snow on the equator's highest"},
        {1300, 70, false, +white, "snow low in the Arctic"},
        {-40, 46, true, +blue, "water"},
    };
    for (const auto& c : cases) {
        Rgb rgb = split(importer::altitude_tint(c.metres, c.lat, c.water));
        EXPECT_TRUE(c.is(rgb)) << c.what << ": " << rgb.r << "," << rgb.g << "," << rgb.b;
    }
    EXPECT_GT(importer::snow_line(10), importer::snow_line(50));
    EXPECT_GT(importer::snow_line(-50), importer::snow_line(-75));
    // a low square's highest ground is no whiter than its lowest: the square's own range plays no part
    std::vector<double> low((size_t)N * N);
    for (size_t i = 0; i < low.size(); i++)
        low[i] = 380 + (double)(i % N) * 220 / (N - 1);
    for (uint32_t c : importer::tint_colours(low, 47, false, 0))
        EXPECT_TRUE(green(split(c)));
}

// each vertex blends the classes of its cells in colours of the ground, not the legend's
TEST(Palette, CoverBlendsTheClassesUnderEachVertex)
{
    constexpr int F = importer::COVER_SUBCELLS, S = N * F;
    std::vector<uint8_t> classes((size_t)S * S, 10);  // forest everywhere
    for (int i = 0; i < F * F; i++)                   // vertex (0, 1): snow in five cells of nine, four forest
        if (i < 5)
            classes[(size_t)(i / F) * S + F + i % F] = 70;
    for (int i = 0; i < F * F; i++)  // vertex (2, 2): no class at all
        classes[(size_t)(2 * F + i / F) * S + 2 * F + i % F] = importer::COVER_NO_CLASS;
    classes[(size_t)(4 * F) * S + 4 * F] = 255;  // a code with no colour weighs as no class
    std::vector<uint32_t> fallback((size_t)N * N, 0x123456);
    long covered = 0;
    std::vector<uint32_t> rgb = importer::cover_colours(classes, fallback, covered);
    uint32_t forest = 0, snow = 0;
    ASSERT_TRUE(importer::class_colour(10, forest));
    ASSERT_TRUE(importer::class_colour(70, snow));
    EXPECT_EQ(rgb[0], forest);
    EXPECT_EQ(rgb[2 * N + 2], 0x123456u) << "no class: the fallback";
    EXPECT_EQ(covered, (long)N * N - 1);
    Rgb mixed = split(rgb[1]), f = split(forest), s = split(snow);
    EXPECT_NEAR(mixed.r, (5 * s.r + 4 * f.r) / 9.0, 1);
    EXPECT_NEAR(mixed.b, (5 * s.b + 4 * f.b) / 9.0, 1);
    Rgb odd = split(rgb[(size_t)4 * N + 4]);
    EXPECT_NEAR(odd.r, (8 * f.r + 0x12) / 9.0, 1);
    // the natural colours: forest dark green, snow white, water blue, built-up grey, crops ochre
    const struct {
        int code;
        bool (*looks)(Rgb);
        uint32_t legend;
    } natural[] = {
        {10, [](Rgb c) { return c.g > c.r && c.g > c.b && c.g < 110; }, 0x006400},
        {30, [](Rgb c) { return c.g > c.r && c.g > c.b && c.g >= 110; }, 0xffff4c},
        {40, [](Rgb c) { return c.r > c.g && c.g > c.b && c.r > 150; }, 0xf096ff},
        {50, [](Rgb c) { return std::abs(c.r - c.b) < 16 && c.r > 100 && c.r < 200; }, 0xfa0000},
        {70, [](Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }, 0xf0f0f0},
        {80, [](Rgb c) { return c.b > c.r + 40; }, 0x0064c8},
    };
    for (const auto& n : natural) {
        uint32_t c = 0;
        ASSERT_TRUE(importer::class_colour(n.code, c)) << n.code;
        EXPECT_TRUE(n.looks(split(c))) << "class " << n.code;
        if (n.code != 70) {
            EXPECT_NE(c, n.legend) << "class " << n.code << " in its legend colour";
        }
    }
}

// colors.bmp is heightmap.bmp's picture: vertex (row, col) at the same pixel, as GDAL reads it
TEST(Palette, ColoursFileHasTheHeightmapsPicture)
{
    std::vector<uint32_t> rgb((size_t)N * N, 0);
    rgb[(size_t)0 * N + 3] = 0xff0000;   // north-west: red
    rgb[(size_t)200 * N + 9] = 0x0000ff;  // south: blue
    std::string dir = fixture::temp_dir(), path = dir + "/colors.bmp";
    fixture::write_bytes(path, importer::colors_bmp(rgb));
    int w = 0, h = 0;
    std::vector<double> red = fixture::read_image(path, 1, w, h), blue = fixture::read_image(path, 3, w, h);
    fixture::remove_tree(dir);
    ASSERT_EQ(red.size(), rgb.size());
    EXPECT_EQ(red[3], 255);
    EXPECT_EQ(blue[(size_t)200 * N + 9], 255);
    EXPECT_EQ(red[(size_t)200 * N + 9], 0);
}

}  // namespace
