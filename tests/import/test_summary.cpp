// SPDX-License-Identifier: MIT
// test_summary.cpp -- the summary: every line true in the corners, whole however long.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/folder.h"
#include "importer/core/journal.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/core/text.h"
#include "importer/gdal/import.h"
#include "importer/gdal/raster.h"
#include "sample/sample_terrain.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using importer::GRID_SIDE;
using importer::ImportOptions;
using importer::ImportResult;

namespace {

// Runs imports of small generated rasters and checks the text that importer::summary makes of each
// result. In the first test a table supplies the raster, the options and the fragments that must
// or must not appear; its loop writes each raster to disk, imports it and searches the summary.
// The second test uses very long folder names to check that output paths are neither cut nor given
// a double slash. The expected figures follow from the rasters' formulas and sizes, so a change to
// either means working out the strings again.
constexpr int N = GRID_SIDE;

// a folder per test, with the import's target below it
using SummaryTest = fixture::ImportFolderTest;

// One summary case: a raster (from a 64 x 64 Int16 start), the options, and what the summary must and must not say.
struct SummaryCase {
    const char* name;
    // Receives a raster already set to 64 x 64, so a case states just what differs, which may be
    // the size itself.
    std::function<void(fixture::Raster&)> make;
    const char* driver;
    std::function<void(ImportOptions&)> options;
    std::vector<std::string> says;
    // Fragments that must be absent. Their spaces are part of the match: " m " finds a metre unit
    // without tripping over an m inside a word.
    std::vector<std::string> never;
};

// 16 western columns of nodata -9999.9 in a band of this type, then 10 m rising 7.5 m a row
void nodata_columns(fixture::Raster& r, GDALDataType type)
{
    r.type = type;
    r.has_nodata = true;
    r.nodata = -9999.9;
    // Rows 0 to 63 run from 10 to 10 + 63 * 7.5 = 482.5 m. The nodata columns hold 16 * 64 = 1,024
    // cells and the other 48 columns 3,072, the counts the cases expect. -9999.9 has no exact
    // float32 form, so a Float32 cell differs slightly from the double set as nodata.
    r.value = [](int y, int x) { return x < 16 ? -9999.9 : 10 + y * 7.5; };
}

// the bands of a grey three-band image, band 1 a ramp and the others far off
double grey_bands(int b, int, int x) { return b == 1 ? x * 10 : 5000; }

TEST_F(SummaryTest, EverySummaryLineIsTrueInTheCorners)
{
    auto none = [](ImportOptions&) {};
    const SummaryCase cases[] = {
        {"flat ground", [](fixture::Raster& r) { r.value = [](int, int) { return 50; }; }, "GTiff", none,
         {"grid range 50 .. 50 m; the grid's highest point is height 6",
          "flat: the whole grid is at 50 m, height 6", "vertical   flat"},
         {"height 255", "per height step"}},
        {"one cell", [](fixture::Raster& r) { r.width = r.height = 1; r.value = [](int, int) { return 7; }; },
         "GTiff", none, {"1 x 1 cells", "highest point is height 6", "flat: the whole grid is at 7 m"},
         {"height 255"}},
        {"all sea under a high sea level", [](fixture::Raster& r) { r.value = [](int y, int) { return y * 10; }; },
         "GTiff",
         [](ImportOptions& o) {
             o.sea = ImportOptions::SEA_GIVEN;
             // Far above the raster's top of 630 m, so no cell is land and there is no height step
             // or exaggeration to report.
             o.sea_level = 5000;
         },
         {"the whole grid is at or below the sea level, 5000 m: heights 0 .. 1", "sea 100.0 %",
          "vertical   no land"},
         {"above the sea level", "exaggeration", "1 unit ="}},
        {"a constant sea floor", [](fixture::Raster& r) { r.value = [](int, int) { return -5; }; }, "GTiff", none,
         {"0 m, as the input goes down to -5 m", "the whole grid is at or below the sea level, 0 m", "sea 100.0 %"},
         {"per height step", "1 unit ="}},
        {"the top height under a high sea level", [](fixture::Raster& r) { r.value = [](int, int x) { return x * 49 / 63; }; },
         "GTiff",
         [](ImportOptions& o) {
             o.sea = ImportOptions::SEA_GIVEN;
             o.sea_level = 100;
         },
         {"grid range 0 .. 49 m; the grid's highest point is height 2"}, {"height 255"}},
        {"all land", [](fixture::Raster& r) { r.value = [](int y, int) { return 100 + y * 8; }; }, "GTiff", none,
         {"none, as nothing in the input lies below 0 m", "the lowest ground, 100 m, is height 6", "sea 0.0 %",
          "highest point is height 255"},
         {}},
        {"a coast with 39.7 % sea",
         [](fixture::Raster& r) {
             r.width = r.height = N;
             // 102 of 257 columns lie below 0 m, and 102 / 257 is 39.7 %. The raster has the
             // written size because resampling could blur the coast and shift that share.
             r.value = [](int, int x) { return x < 102 ? -10 : 100; };
         },
         "GTiff", none, {"sea 39.7 % of the grid"}, {}},
        {"a colour photo",
         [](fixture::Raster& r) {
             r.type = GDT_Byte;
             r.bands = 3;
             // The factor b makes the three bands differ, so the image has real colour and its
             // luminance is not simply a copy of one band.
             r.band_value = [](int b, int y, int x) { return (x * b + y) % 256; };
         },
         "PNG", none,
         {"colour taken as luminance", "grey levels over", "grey levels per height step",
          "no exaggeration, as grey levels are no length"},
         {" m over", " m per", "1 unit = 0", "vertical exaggeration"}},
        {"a grey 8-bit image", [](fixture::Raster& r) { r.type = GDT_Byte; r.value = [](int, int x) { return x * 4; }; },
         "PNG", none, {"0 .. 252 grey levels", "horizontal scale unknown (the input is not georeferenced)"},
         {" m "}},
        {"degrees without a coordinate system",
         [](fixture::Raster& r) {
             r.value = [](int y, int x) { return x + y; };
             // GDAL's order: left edge, cell width, rotation, top edge, rotation, cell height, the
             // last negative as rows run south. With no coordinate system the figures may prompt a
             // hint, but no ground distance may be derived from them.
             double gt[6] = {8, 0.01, 0, 46, 0, -0.01};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", none,
         {"horizontal scale unknown: the input has a geotransform but no coordinate system (give one with --srs); "
          "its figures look like degrees: try --srs EPSG:4326"},
         {"km", "exaggeration", "0.003541"}},
        {"degrees given with --srs",
         [](fixture::Raster& r) {
             r.value = [](int y, int x) { return x + y; };
             // 64 cells of 0.01 make 0.64 degrees. At the centre's latitude, 45.68, that much
             // longitude spans a little under 50 km, hence "ground 49."; without the cosine of the
             // latitude it would be about 71 km.
             double gt[6] = {8, 0.01, 0, 46, 0, -0.01};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", [](ImportOptions& o) { o.srs = "EPSG:4326"; },
         {"from degrees at the centre's latitude, in the coordinate system given with --srs", "ground 49.", "exaggeration"},
         {"unknown"}},
        {"a coordinate system in US feet",
         [](fixture::Raster& r) {
             r.width = r.height = N;
             r.value = [](int y, int x) { return x + y; };
             r.crs = "EPSG:2229";
             // A cell is 30 US survey feet, 30 * 1200 / 3937 = 9.144 m. The raster has the written
             // size, so one grid unit is one cell and the same figure holds on both axes.
             double gt[6] = {6400000, 30, 0, 1900000, 0, -30};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", none, {"1 unit = 9.144 m west to east (x), 9.144 m south to north"}, {}},
        {"a band in feet",
         [](fixture::Raster& r) {
             // The range is 0 to 63 * 100 = 6300 ft, and 6300 over the 249 steps from height 6 to
             // height 255 gives 25.3 ft. Elevations stay in the band's unit while the unit's
             // length is in metres: a step is about 7.71 m, and 154.2 m is 20 of them.
             r.value = [](int y, int) { return y * 100; };
             r.unit = "ft";
         },
         "GTiff", none, {"0 .. 6300 ft over", "25.3 ft per height step", "exactly 0 ft", "1 unit = 154.2 m"}, {}},
        {"a scale and no offset",
         [](fixture::Raster& r) {
             r.value = [](int, int x) { return x * 9900 / 63; };
             r.has_scale = true;
             // The stored 9900 becomes 9900 * 0.1 = 990 m, so a 9900 in the summary would be a raw
             // cell value that missed the scale.
             r.scale = 0.1;
         },
         "GTiff", none, {"elevation  0 .. 990 m"}, {"9900"}},
        {"a scale and an offset",
         [](fixture::Raster& r) {
             r.value = [](int, int x) { return x * 9900 / 63; };
             r.has_scale = true;
             r.scale = 0.1;
             // The scale applies before the offset: 0 * 0.1 + 100 = 100 and 9900 * 0.1 + 100 =
             // 1090. The other order would give 10 .. 1000.
             r.offset = 100;
         },
         "GTiff", none, {"elevation  100 .. 1090 m"}, {}},
        {"a float64 nodata value that is no float32", [](fixture::Raster& r) { nodata_columns(r, GDT_Float64); },
         "GTiff", none,
         {"elevation  10 .. 482.5 m over 3,072 cells; 1,024 nodata cells", "none, as nothing in the input lies below 0 m"},
         {"-9999"}},
        {"a float32 ASCII grid's nodata value", [](fixture::Raster& r) { nodata_columns(r, GDT_Float32); }, "AAIGrid", none,
         {"elevation  10 .. 482.5 m over 3,072 cells; 1,024 nodata cells"}, {"-9999"}},
        // these two give the nodata value as written, not as a float32 cell holds it
        {"a float32 EHdr grid's nodata value", [](fixture::Raster& r) { nodata_columns(r, GDT_Float32); }, "EHdr", none,
         {"elevation  10 .. 482.5 m over 3,072 cells; 1,024 nodata cells"}, {"-9999"}},
        {"a float32 ENVI grid's nodata value", [](fixture::Raster& r) { nodata_columns(r, GDT_Float32); }, "ENVI", none,
         {"elevation  10 .. 482.5 m over 3,072 cells; 1,024 nodata cells"}, {"-9999"}},
        {"signed bytes",
         [](fixture::Raster& r) {
             r.type = GDT_Byte;
             // Marks the bytes as signed in the file. Read as unsigned they would count as grey
             // levels, as in the 8-bit image case, instead of elevations.
             r.creation_options = {"PIXELTYPE=SIGNEDBYTE"};
             // Negative values wrap into the upper half of the byte: x = 0 gives -100 + 256 = 156,
             // while x = 63 gives 356 % 256 = 100.
             r.value = [](int, int x) { return (x * 200 / 63 - 100 + 256) % 256; };  // -100 .. 100 as stored
         },
         "GTiff", none, {"GTiff, Int8, 64 x 64 cells", "elevation  -100 .. 100 m", "0 m, as the input goes down to -100 m"},
         {"grey levels", " 155 "}},
        {"a band in millimetres", [](fixture::Raster& r) { r.value = [](int y, int) { return y * 400; }; r.unit = "mm"; },
         "GTiff", none, {"0 .. 25200 mm over", "1 unit = 2.024 m,"}, {"no length"}},
        {"a band in centimetres", [](fixture::Raster& r) { r.value = [](int y, int) { return y * 40; }; r.unit = "cm"; },
         "GTiff", none, {"0 .. 2520 cm over", "1 unit = 2.024 m,"}, {"no length"}},
        {"a band in kilometres", [](fixture::Raster& r) { r.value = [](int y, int) { return y; }; r.unit = "km"; },
         "GTiff", none, {"0 .. 63 km over", "1 unit = 5060 m,"}, {"no length"}},
        {"longitudes of 0 .. 360 without a coordinate system",
         [](fixture::Raster& r) {
             r.value = [](int y, int x) { return x + y; };
             // Longitudes start at 200, beyond 180, so a degree check limited to -180 .. 180 would
             // lose the hint.
             double gt[6] = {200, 0.01, 0, 46, 0, -0.01};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", none, {"its figures look like degrees: try --srs EPSG:4326"}, {}},
        {"a grid whose highest point is the sea level",
         [](fixture::Raster& r) {
             r.width = r.height = N;
             // Integer division, so column 256 alone reaches 64, exactly the sea level given
             // below. This pins the boundary: a cell equal to the sea level is sea, not land.
             r.value = [](int, int x) { return x / 4; };
         },
         "GTiff",
         [](ImportOptions& o) {
             o.sea = ImportOptions::SEA_GIVEN;
             o.sea_level = 64;
         },
         {"the whole grid is at or below the sea level, 64 m", "vertical   no land"}, {"per height step"}},
        {"a grid of the written size", [](fixture::Raster& r) { r.width = r.height = N; r.value = [](int y, int x) { return x + y; }; },
         "GTiff", none, {"257 x 257, taken as it is\n"}, {"averaged", "enlarged"}},
        {"three grey bands",
         [](fixture::Raster& r) {
             r.bands = 3;
             // Band 1 spans 0 .. 630 and the others hold 5000, so mixing the bands in any
             // proportion would change the expected range.
             r.band_value = grey_bands;
             r.rgb = false;
             r.creation_options = {"PHOTOMETRIC=MINISBLACK"};
         },
         "GTiff", none, {"elevation  0 .. 630 m"}, {"luminance"}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new raster for each case, so a nodata value, scale or unit set by one cannot carry
        // over into the next.
        fixture::Raster ras;
        ras.width = ras.height = 64;
        c.make(ras);
        std::string driver = c.driver;
        std::string extension = driver == "PNG"       ? "png"
                                : driver == "AAIGrid" ? "asc"
                                : driver == "EHdr"    ? "bil"
                                : driver == "ENVI"    ? "img"
                                                      : "tif";
        std::string path = write("case." + extension, ras, c.driver);
        ImportOptions o;
        c.options(o);
        std::string text = importer::summary(import(path, o));
        // EXPECT rather than ASSERT, so one run reports each wrong fragment with the whole summary
        // and still goes on to the later cases.
        for (const std::string& want : c.says)
            EXPECT_NE(text.find(want), std::string::npos) << "no \"" << want << "\" in\n" << text;
        for (const std::string& wrong : c.never)
            EXPECT_EQ(text.find(wrong), std::string::npos) << "\"" << wrong << "\" in\n" << text;
        // The cases share one target folder; removing it keeps one case's output from being there
        // when the next import starts.
        fixture::remove_tree(out);
    }
}

TEST_F(SummaryTest, SummaryLinesAreWholeHoweverLongAndFileNamesHaveOneSlash)
{
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x + y; };
    std::string input = write("small.tif", ras);
    std::string deep = root;
    for (int i = 0; i < 4; i++) {
        // 230 letters stay below the usual limit of 255 bytes for a single name, so the length has
        // to come from nesting: 4 * 231 = 924 characters with the slashes.
        deep += "/" + std::string(230, 'a' + i);  // over 918 characters of folder names in all
        mkdir(deep.c_str(), 0755);
    }
    ImportOptions o;
    o.input = input;
    // The trailing slash is deliberate: joining it naively with a file name would give "//", which
    // the expected line below does not match.
    o.dir = deep + "/";
    ImportResult r;
    std::string error;
    ASSERT_TRUE(importer::import_terrain(o, r, error)) << error;
    std::string text = importer::summary(r);
    // The folder appears three times, so this one line exceeds 2,700 characters and any shorter
    // fixed buffer would cut it.
    std::string wrote = "wrote      " + deep + "/heightmap.bmp, " + deep + "/waves.bmp (our sample texture), " + deep +
                        "/ground.bmp (our sample texture)\n";
    EXPECT_NE(text.find(wrote), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
