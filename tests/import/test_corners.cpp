// SPDX-License-Identifier: MIT
// test_corners.cpp -- the importer in its corners: storage orientation, windowed reading, the summary's figures, the folder writer.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/core/folder.h"
#include "importer/gdal/import.h"
#include "importer/core/journal.h"
#include "importer/core/mapping.h"
#include "importer/gdal/raster.h"
#include "importer/core/records.h"
#include "importer/cli/summary.h"
#include "tests/import/fixtures.h"
#include "sample/sample_terrain.h"

#include <gtest/gtest.h>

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

// 257, the side of the height field. Grids are stored row by row from the north, so cell (y, x) is
// at y * N + x.
constexpr int N = GRID_SIDE;

// a folder per test, with the import's target below it
using CornerTest = fixture::ImportFolderTest;

// height of picture row y (0 north), column x
int at(const ImportResult& r, int y, int x) { return r.heights[(size_t)y * N + x]; }

// One way of storing the same 64 x 64 quadrants (north-up NW 1000, NE 500,
// SW 250, SE 0 m): stored cell (row, col) is true cell (y, x), and the
// geotransform says so.
struct Storage {
    const char* name;
    // Takes the stored position and gives the true one; the raster writer asks for values by
    // stored position, so the test fills each file through this.
    std::function<std::pair<int, int>(int row, int col)> true_cell;  // (y, x), y from the north
    // In GDAL's order: x of the origin, x per column, x per row, y of the origin, y per column, y
    // per row. North up has a negative last figure.
    double gt[6];
    // Text the summary must contain; the plain case also pins the line's end, so no remark on
    // turning may follow it.
    const char* says;  // in the grid line
    // Used by the cases that name none; the last case sets nullptr to leave the file without a
    // coordinate system.
    const char* crs = "EPSG:32632";
};

// Six files hold the same landscape in different cell orders. Whatever the order, the same four
// heights must come out at the same four places.
TEST_F(CornerTest, PutsNorthUpHoweverTheRasterIsStored)
{
    const int S = 64;
    // The square covers 640 m each way. A south-up file therefore has its origin at y0 - 640 and
    // steps +10 a row, while its stored row 0 is true row 63.
    const double d = 10, x0 = 400000, y0 = 5100000;  // 10 m cells of a UTM zone
    const Storage cases[] = {
        {"north up", [](int r, int c) { return std::make_pair(r, c); }, {x0, d, 0, y0, 0, -d}, "enlarged (bilinear)\n"},
        {"south up", [&](int r, int c) { return std::make_pair(S - 1 - r, c); }, {x0, d, 0, y0 - S * d, 0, d},
         "stored south to north, turned north up"},
        {"east to west", [&](int r, int c) { return std::make_pair(r, S - 1 - c); }, {x0 + S * d, -d, 0, y0, 0, -d},
         "stored east to west"},
        {"both", [&](int r, int c) { return std::make_pair(S - 1 - r, S - 1 - c); },
         {x0 + S * d, -d, 0, y0 - S * d, 0, d}, "south to north and east to west"},
        // stored rows run west to east, stored columns north to south: the grid turned a quarter
        {"rotated a quarter turn", [](int r, int c) { return std::make_pair(c, r); }, {x0, 0, d, y0, -d, 0},
         "its grid is rotated in its coordinate system: warped north up over its whole extent, through GDAL's "
         "bilinear warped view"},
        {"rotated, without a coordinate system", [](int r, int c) { return std::make_pair(c, r); },
         {x0, 0, d, y0, -d, 0}, "warped north up", nullptr},
    };
    // Four different heights, one for each quadrant, so that a mirror image, a half turn or a
    // transposition each put a wrong height on some probe.
    auto quadrant = [&](int y, int x) { return y < S / 2 ? (x < S / 2 ? 1000 : 500) : (x < S / 2 ? 250 : 0); };
    for (const Storage& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = ras.height = S;
        ras.crs = c.crs;
        std::copy(c.gt, c.gt + 6, ras.geotransform);
        ras.value = [&](int row, int col) {
            auto [y, x] = c.true_cell(row, col);
            return quadrant(y, x);
        };
        ImportResult r = import(write("stored.tif", ras));
        // probes well inside each quadrant: NW, NE, SW, SE
        EXPECT_EQ(at(r, 40, 40), 255);
        EXPECT_EQ(at(r, 40, 216), 6 + 125);
        EXPECT_EQ(at(r, 216, 40), 6 + 62);
        EXPECT_EQ(at(r, 216, 216), 6);
        if (c.crs) {
            // 640 m over 257 grid cells is 2.49 m a cell. A quarter turn keeps the square's
            // outline, so its warped view has the same extent.
            EXPECT_NEAR(r.scale.x_metres_per_unit, S * d / N, 0.05);
            EXPECT_NEAR(r.scale.z_metres_per_unit, S * d / N, 0.05);
        }
        std::string text = importer::summary(r);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Each case imports into the same target, so it is cleared for the next one.
        fixture::remove_tree(out);
    }
}

// A tilted raster fills only part of its upright bounding box. The rest must count as nodata in
// the grid without being blamed on the input file.
TEST_F(CornerTest, WarpsARotatedRasterNorthUpWithNoDataOutsideIt)
{
    // a 60 x 60 ramp rising to the east, turned 30 degrees: its bounding box has empty corners
    const double d = 10, a = 30 * M_PI / 180;
    fixture::Raster ras;
    ras.width = ras.height = 60;
    ras.crs = "EPSG:32632";
    // A column step goes 10 m along (cos a, sin a) and a row step along (sin a, -cos a). The box
    // grows by cos 30 + sin 30 = 1.366 each way, so the raster covers about 54 % of it.
    double gt[6] = {400000, d * std::cos(a), d * std::sin(a), 5100000, d * std::sin(a), -d * std::cos(a)};
    std::copy(gt, gt + 6, ras.geotransform);
    ras.value = [](int, int col) { return 100 + col * 10; };
    ImportResult r = import(write("turned.tif", ras));
    EXPECT_TRUE(r.input.warped);
    // Counted over the grid, after warping; the input's own nodata count below stays 0.
    EXPECT_GT(r.no_data_cells, 0);
    EXPECT_EQ(at(r, 0, 0), 6) << "the empty north-west corner is the lowest ground";
    // along the middle row the ramp still rises west to east
    EXPECT_LT(at(r, 128, 60), at(r, 128, 128));
    EXPECT_LT(at(r, 128, 128), at(r, 128, 196));
    EXPECT_NE(importer::summary(r).find("warped view"), std::string::npos);
    EXPECT_EQ(r.input.width, 60) << "the input line describes the file, not the warped view";
    // All 3,600 stored cells hold a height. Counting on the warped view would have given other
    // figures.
    EXPECT_EQ(r.input.valid_cells, 60 * 60);
    EXPECT_EQ(r.input.nodata_cells, 0);
}

// the whole of path's band 1 as one grid, nodata as NaN
importer::Grid whole(const std::string& path, double nodata)
{
    // This is the plain reference for the windowed reader: the band is read in one go and nothing
    // is cut.
    importer::Grid g;
    std::vector<double> v = fixture::read_image(path, 1, g.width, g.height);
    for (double c : v)
        g.cells.push_back(c == nodata ? NAN : (float)c);
    return g;
}

// windowed input: what it is, its cells
struct WindowCase {
    const char* name;
    int width, height;
    std::function<double(int y, int x)> value;
};

// The same raster goes through resample as a whole and through read_raster in windows, and the
// results must agree cell for cell, including where they have no height.
TEST_F(CornerTest, ReadsInWindowsExactlyAsIfTheRasterWereWhole)
{
    const double nodata = -32768;
    // A fixed scramble of the cell's position, so the pattern is irregular but the same on each
    // run. y * 7919 + x differs for each cell, as no raster here is 7,919 wide.
    auto hash = [](int y, int x) { return sample::mix((uint32_t)(y * 7919 + x)); };
    // 300 x 200 is wider than the grid but lower, so the two directions need different treatment.
    // The lone peak is one cell that a slip at a window's edge could lose or count twice. The last
    // case adds whole areas and single cells without heights.
    const WindowCase cases[] = {
        {"a ramp, not square", 300, 200, [](int y, int x) { return x * 3 + y; }},
        {"a lone peak on a ramp", 1000, 1000, [](int y, int x) { return y == 500 && x == 500 ? 2000 : x / 2; }},
        {"riddled with nodata, in holes and scattered",
         1301, 1103,
         [&](int y, int x) {
             // A disc of radius 120 cells and a block in the north-east corner: areas large enough
             // for grid cells with no valid input below them.
             bool hole = std::hypot(x - 400, y - 300) < 120 || (x > 900 && y < 200);
             // About one cell in five is nodata; the others range from -300 to 1699 m.
             return hole || hash(y, x) % 5 == 0 ? nodata : (double)(hash(y, x) % 2000) - 300;
         }},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = c.width;
        ras.height = c.height;
        // Declared in the ramp cases as well, although none of their cells holds the value.
        ras.has_nodata = true;
        ras.nodata = nodata;
        ras.value = c.value;
        std::string path = write("windows.tif", ras);
        importer::Grid want;
        std::string error;
        ASSERT_TRUE(importer::resample(whole(path, nodata), N, N, want, error)) << error;
        // The largest raster has 1,435,003 cells, fewer than the 2,097,152 of the usual window, so
        // it is the small setting that forces cuts: 3,000 cells are ten rows of the 300-wide
        // raster but just over two of the 1301-wide one.
        for (int cells : {1 << 21, 3000}) {  // the usual window, and one of a few rows
            SCOPED_TRACE(cells);
            importer::ReadOptions how;
            how.window_cells = cells;
            std::vector<importer::Grid> got;
            importer::Source info;
            ASSERT_TRUE(importer::read_raster(path, 1, N, how, got, info, error)) << error;
            // Checked before the loop indexes both grids with the same i.
            ASSERT_EQ(got[0].cells.size(), want.cells.size());
            // Differences are counted and reported as one figure; an expectation per cell could
            // print 66,049 failures.
            int differ = 0;
            for (size_t i = 0; i < want.cells.size(); i++) {
                float g = got[0].cells[i], w = want.cells[i];
                // No tolerance: the values must be equal. NaN is unequal even to itself, so two
                // cells without a height need the second test to count as the same.
                differ += !(g == w || (std::isnan(g) && std::isnan(w)));
            }
            EXPECT_EQ(differ, 0);
        }
    }
}

// One summary case: a raster (from a 64 x 64 Int16 start), the options, and what the summary must and must not say.
struct SummaryCase {
    const char* name;
    // Changes the 64 x 64 start in place, so a case states only what is special about it.
    std::function<void(fixture::Raster&)> make;
    const char* driver;
    std::function<void(ImportOptions&)> options;
    std::vector<std::string> says;
    // Text that would be untrue for this case, such as a scale in metres for an image in grey
    // levels.
    std::vector<std::string> never;
};

// 16 western columns of nodata -9999.9 in a band of this type, then 10 m rising 7.5 m a row
void nodata_columns(fixture::Raster& r, GDALDataType type)
{
    r.type = type;
    r.has_nodata = true;
    // -9999.9 has no exact float32 value, so a float32 cell holds a near neighbour that differs
    // from the double given here. Plain comparison would take those cells for depths of almost ten
    // kilometres.
    r.nodata = -9999.9;
    // 16 columns of 64 rows give the 1,024 nodata cells, and the other 3,072 run from 10 to 10 +
    // 63 * 7.5 = 482.5 m.
    r.value = [](int y, int x) { return x < 16 ? -9999.9 : 10 + y * 7.5; };
}

// the bands of a grey three-band image, band 1 a ramp and the others far off
double grey_bands(int b, int, int x) { return b == 1 ? x * 10 : 5000; }

// Each case runs a full import and then searches the summary for phrases that must and must not be
// there; where in the text they stand doesn't matter.
TEST_F(CornerTest, EverySummaryLineIsTrueInTheCorners)
{
    // For cases that import with the default options.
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
             // The raster's top is 630 m, far below this level, so there is no land and a vertical
             // scale for land would have nothing to describe.
             o.sea = ImportOptions::SEA_GIVEN;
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
             // The ramp tops out at 49 m, under a sea level of 100 m, so its highest point stays
             // below 6, the lowest height for land. The summary must name the real top, 2, and not
             // the usual 255.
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
             // The raster has the grid's own size, so nothing is blended at the coast: 102 of 257
             // columns are sea, 39.7 %.
             r.width = r.height = N;
             r.value = [](int, int x) { return x < 102 ? -10 : 100; };
         },
         "GTiff", none, {"sea 39.7 % of the grid"}, {}},
        {"a colour photo",
         [](fixture::Raster& r) {
             // Three byte bands are read as a colour picture. Its values are grey levels and no
             // lengths, so metres and exaggeration must not appear.
             r.type = GDT_Byte;
             r.bands = 3;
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
             // The origin 8, 46 and steps of 0.01 look like degrees, but with no coordinate system
             // that is a hint and not a fact: the summary may suggest --srs and must not work out
             // kilometres.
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
             double gt[6] = {8, 0.01, 0, 46, 0, -0.01};
             // The same figures with the system given: 0.64 degrees at the centre's latitude of
             // 45.68 are about 49.8 km from west to east.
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
             // The steps are 30 US feet, which is 9.144 m. The raster has the grid's size, so one
             // cell is one unit and the figure comes out unscaled.
             double gt[6] = {6400000, 30, 0, 1900000, 0, -30};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", none, {"1 unit = 9.144 m west to east (x), 9.144 m south to north"}, {}},
        {"a band in feet",
         [](fixture::Raster& r) {
             // The top is 6300 ft; over the 249 steps from height 6 to 255 that is 25.3 ft a step.
             // The vertical unit is given in metres: 6300 ft is 1920.24 m, and 1920.24 / 12.45 =
             // 154.2. The kilometre case below has the same divisor, 63,000 / 5060 = 12.45.
             r.value = [](int y, int) { return y * 100; };
             r.unit = "ft";
         },
         "GTiff", none, {"0 .. 6300 ft over", "25.3 ft per height step", "exactly 0 ft", "1 unit = 154.2 m"}, {}},
        {"a scale and no offset",
         [](fixture::Raster& r) {
             // Stored values run to 9900 and the scale of 0.1 makes that 990 m; the raw figure
             // must not reach the summary. No offset is set, to test a scale by itself.
             r.value = [](int, int x) { return x * 9900 / 63; };
             r.has_scale = true;
             r.scale = 0.1;
         },
         "GTiff", none, {"elevation  0 .. 990 m"}, {"9900"}},
        {"a scale and an offset",
         [](fixture::Raster& r) {
             r.value = [](int, int x) { return x * 9900 / 63; };
             r.has_scale = true;
             r.scale = 0.1;
             // The offset is added after scaling: 0.1 * 9900 + 100 = 1090, and the lowest cell, 0,
             // becomes 100.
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
             // Marks the stored bytes as signed. The byte 156 then means -100; read as unsigned,
             // the low half of the ramp would come out above the high half.
             r.creation_options = {"PIXELTYPE=SIGNEDBYTE"};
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
             // Longitudes counted from 0 to 360 go past 180, and 200 still has to be recognised as
             // degrees.
             double gt[6] = {200, 0.01, 0, 46, 0, -0.01};
             std::copy(gt, gt + 6, r.geotransform);
         },
         "GTiff", none, {"its figures look like degrees: try --srs EPSG:4326"}, {}},
        {"a grid whose highest point is the sea level",
         [](fixture::Raster& r) {
             r.width = r.height = N;
             // Integer division: column 256 gives 64, so the highest cell equals the sea level set
             // below. A point exactly at the level counts as sea, hence no land.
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
             // Band 1 gives 0 to 630 and the other two a constant 5000. Were the three blended
             // into a luminance, the range would show it at once.
             r.band_value = grey_bands;
             r.rgb = false;
             // Tells the TIFF that its bands are grey, so three bands alone must not be taken for
             // red, green and blue.
             r.creation_options = {"PHOTOMETRIC=MINISBLACK"};
         },
         "GTiff", none, {"elevation  0 .. 630 m"}, {"luminance"}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        // Set before make runs, so that a case can replace the size.
        ras.width = ras.height = 64;
        c.make(ras);
        std::string driver = c.driver;
        // The file's ending follows the driver; GTiff takes the last branch.
        std::string extension = driver == "PNG"       ? "png"
                                : driver == "AAIGrid" ? "asc"
                                : driver == "EHdr"    ? "bil"
                                : driver == "ENVI"    ? "img"
                                                      : "tif";
        std::string path = write("case." + extension, ras, c.driver);
        ImportOptions o;
        c.options(o);
        std::string text = importer::summary(import(path, o));
        for (const std::string& want : c.says)
            EXPECT_NE(text.find(want), std::string::npos) << "no \"" << want << "\" in\n" << text;
        for (const std::string& wrong : c.never)
            EXPECT_EQ(text.find(wrong), std::string::npos) << "\"" << wrong << "\" in\n" << text;
        // The cases share one target folder, and leftovers of one must not reach the next.
        fixture::remove_tree(out);
    }
}

// Shrinking by a whole factor must give each grid cell the mean of its own 4 x 4 cells and nothing
// of its neighbours'.
TEST_F(CornerTest, AveragesASmallBlockIntoExactlyOneGridCell)
{
    // 1028 = 4 x 257: the block at 400..403 is grid cell 100 exactly; interpolation would spread it
    fixture::Raster ras;
    ras.width = ras.height = 1028;
    // Integer division picks rows 400 to 403 and columns 600 to 603, which are grid cell (100,
    // 150).
    ras.value = [](int y, int x) { return y / 4 == 100 && x / 4 == 150 ? 1000 : 0; };
    ImportResult r = import(write("block.tif", ras));
    // Both ends of the range stay exact; any blending with the zeros around would pull 1000 down.
    EXPECT_EQ(r.map.lowest, 0);
    EXPECT_EQ(r.map.highest, 1000);
    EXPECT_EQ(at(r, 100, 150), 255);
    // The other 66,048 cells are at the lowest ground, height 6. One cell touched by the block
    // would make the count fall short.
    EXPECT_EQ(std::count(r.heights.begin(), r.heights.end(), 6), N * N - 1);
}

// When the sizes don't divide evenly, a grid line cuts through input cells, and each part has to
// be weighted by its share.
TEST(AreaAverage, SharesACellCutByAGridLineByArea)
{
    // cell k of a ramp holds k over [k, k + 1): the area average over [a, b) is the integral of floor(t) over it
    auto integral = [](double t) {  // of floor from 0 to t
        // The k whole cells before t add 0 + 1 + ... + (k - 1) = k(k - 1)/2, and the cut cell adds
        // k times the part covered. For t = 2.5 that is 1 + 2 * 0.5 = 2.
        double k = std::floor(t);
        return k * (k - 1) / 2 + k * (t - k);
    };
    // The steps are 3.89, 4.01 and 1.004 input cells. The last is the hardest: 258 columns go into
    // 257, so the grid lines drift by one cell over the whole width.
    for (int side : {1000, 1031, 258}) {
        SCOPED_TRACE(side);
        importer::Grid in, out;
        in.width = side;
        // Three equal rows, so whatever is done vertically leaves the values alone and the check
        // on the middle row, 128, is about columns.
        in.height = 3;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < side; x++)
                in.cells.push_back((float)x);
        std::string error;
        ASSERT_TRUE(importer::resample(in, N, N, out, error)) << error;
        // With 258 columns, grid column 0 covers [0, 1.0039): the integral is 0.0039, and divided
        // by the step it gives a mean of 0.0039, from the sliver of cell 1.
        double step = (double)side / N;
        for (int j = 0; j < N; j++)
            ASSERT_NEAR(out.cells[(size_t)128 * N + j], (integral((j + 1) * step) - integral(j * step)) / step, 1e-3)
                << "grid column " << j;
    }
}

// Textures are written with 8 bits per channel, so a 16-bit source must be scaled down over its
// full range and not cut off at 255.
TEST_F(CornerTest, BringsSixteenBitTexturesDownToEightBits)
{
    fixture::Raster waves;
    waves.width = waves.height = 16;
    waves.type = GDT_UInt16;
    waves.bands = 3;
    // Red and green are full and blue is half, so a swap of channels shows as well as a wrong
    // scale: 65535 must become 255 and 32768 must become 128.
    waves.band_value = [](int b, int, int) { return b == 3 ? 32768 : 65535; };
    ImportOptions o;
    o.waves = write("waves16.png", waves, "PNG");
    // Despite its name this is the height input of the import; the texture under test goes in
    // through o.waves.
    fixture::Raster ground;
    ground.width = ground.height = 30;
    ground.value = [](int y, int x) { return x + y; };
    import(write("ground.tif", ground), o);
    std::vector<uint8_t> w = fixture::read_bytes(out + "/waves.bmp");
    // 54 header bytes and 128 rows of 384 bytes, which need no padding.
    ASSERT_EQ(w.size(), 49206u);
    // Bitmaps store blue first, so channel 0 is the source's band 3 and channel 2 its band 1.
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 64, 0), 128);  // blue
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 64, 2), 255);  // red
}

// ---- the folder writer ----

TEST_F(CornerTest, AnImportWaitsForTheOneHoldingTheFolder)
{
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x + y; };
    std::string input = write("small.tif", ras);
    // The folder has to exist before a lock file can be put into it; usually the import makes it.
    mkdir(out.c_str(), 0755);
    std::string lock = out + "/" + importer::LOCK_FILE_NAME;
    int held = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    // flock belongs to the open file and not to the process, so this descriptor also holds off the
    // import's own one on another thread of the same process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::vector<std::string> said;
    // std::launch::async makes it start at once on its own thread. A deferred call would not run
    // until get, and wait_for below would never report a timeout.
    auto second = std::async(std::launch::async, [&] {
        ImportOptions o;
        o.input = input;
        o.dir = out;
        // The callback gets its target through the void pointer set in o.report.data. The vector
        // is written on the import's thread and read here only after get has returned.
        o.report.notice = [](const std::string& line, void* to) {
            static_cast<std::vector<std::string>*>(to)->push_back(line);
        };
        o.report.data = &said;
        ImportResult r;
        std::string error;
        return importer::import_terrain(o, r, error);
    });
    // Still running after 400 ms means that it waits, as so small an import is done sooner.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout)
        << "it wrote while the folder was held";
    EXPECT_FALSE(fixture::read_bytes(out + "/heightmap.bmp").size()) << "a file written while the folder was held";
    // let go as an import does: the lock file removed first
    unlink(lock.c_str());
    // Closing the descriptor releases the lock. With the unlink after it, the waiting import could
    // already own the lock file, and this test would delete it from under that import.
    close(held);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    // One notice for the whole wait, however often the lock was tried.
    EXPECT_EQ(said, std::vector<std::string>{"another import is writing into " + out + "; waiting for it"});
    EXPECT_TRUE(importer::check_folder(out).empty());
    struct stat st;
    // lstat fails once the waiting import has removed the lock file as well.
    EXPECT_NE(lstat(lock.c_str(), &st), 0) << "the lock file stays behind";
}

TEST_F(CornerTest, RemovesWhatAKilledImportLeftAndCountsADanglingLinkAsMissing)
{
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x * y; };
    std::string input = write("small.tif", ras);
    mkdir(out.c_str(), 0755);
    // Leftovers have the form dot, target name, dot, six letters or digits.
    for (const char* stale : {".heightmap.bmp.Ab12Cd", ".waves.bmp.zzzzzz", ".ground.bmp.000000"})
        fixture::write_bytes(out + "/" + stale, {'o', 'l', 'd'});
    // Near misses that belong to the user: "bak" is too short, "toolong1" too long, and "old-v2"
    // has six characters but one is a hyphen. A looser pattern would delete them.
    for (const char* other : {".heightmap.bmp.bak", "notes.txt", ".heightmap.bmp.toolong1", ".heightmap.bmp.old-v2"})
        fixture::write_bytes(out + "/" + other, {'m', 'i', 'n', 'e'});
    // The name exists but leads nowhere. A test with lstat alone would count it as a file and
    // leave the folder without its waves.
    ASSERT_EQ(symlink("/nonexistent/waves.bmp", (out + "/waves.bmp").c_str()), 0);
    ASSERT_EQ(importer::check_file(out, "waves.bmp").size(), 1u);
    EXPECT_NE(importer::check_file(out, "waves.bmp")[0].find("missing"), std::string::npos);

    ImportResult r = import(input);
    // The snapshot is a map, so the names come sorted by byte, with the dot files first; the
    // expected list relies on that.
    std::map<std::string, std::string> now = fixture::snapshot(out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : now)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{".heightmap.bmp.bak", ".heightmap.bmp.old-v2", ".heightmap.bmp.toolong1", "ground.bmp",
                                               "heightmap.bmp", "notes.txt", "waves.bmp"}));
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), sample::waves_bmp()) << "the dangling link gets the sample";
    // waves.bmp and ground.bmp are reported as written too, since neither was there to keep.
    EXPECT_EQ(r.written, (std::vector<std::string>{"heightmap.bmp", "waves.bmp", "ground.bmp"}));
    EXPECT_TRUE(importer::check_folder(out).empty());
}

TEST_F(CornerTest, WritesAllFilesOrNone)
{
    for (bool old_files : {false, true}) {
        SCOPED_TRACE(old_files ? "over old files" : "into a new folder");
        // Two levels that don't exist, so a failed import also has to take back the folders it
        // made.
        std::string dir = root + (old_files ? "/old" : "/new/deeper");
        if (old_files) {
            mkdir(dir.c_str(), 0755);
            fixture::write_bytes(dir + "/heightmap.bmp", {'o', 'l', 'd'});
        }
        // Taken from root and not from dir, so that newly made folders show up in the comparison.
        auto before = fixture::snapshot(root);
        // The first file could be written; the second fails because its folder is not there. The
        // first must then not appear, nor replace the old one.
        importer::FileList files = {{"heightmap.bmp", sample::heightmap_bmp()},
                                    {"no-such-folder/waves.bmp", sample::waves_bmp()}};
        std::string error;
        EXPECT_FALSE(importer::write_files(dir, files, importer::Report(), error));
        EXPECT_NE(error.find("no-such-folder/waves.bmp: cannot write"), std::string::npos) << error;
        EXPECT_TRUE(fixture::snapshot(root) == before) << "a file or folder changed";
    }
}

// The journal's placing flag decides what a cut-short import comes to: if set, the new files are
// finished and moved in; if not, the old ones stay.
TEST_F(CornerTest, CompletesAnImportCutShortAndRemovesTheTemporariesItsJournalNames)
{
    // a folder as a kill between two renames leaves it: the new height field in place, the new textures in
    // their temporaries, the old ones still there, and the journal placing; a credit file only some imports write
    // rides along
    mkdir(out.c_str(), 0755);
    fixture::write_bytes(out + "/heightmap.bmp", sample::heightmap_bmp());
    fixture::write_bytes(out + "/waves.bmp", {'o', 'l', 'd'});
    fixture::write_bytes(out + "/ground.bmp", {'o', 'l', 'd'});
    fixture::write_bytes(out + "/.waves.bmp.Aa11Bb", sample::waves_bmp());
    fixture::write_bytes(out + "/.ground.bmp.Cc22Dd", sample::ground_bmp());
    fixture::write_bytes(out + "/.credit.txt.Ee33Ff", {'c'});
    importer::Journal j;
    // Set once the temporaries are complete, so from here on the import can be finished without
    // its input.
    j.placing = true;
    // Each pair is a final name and its temporary. The first temporary is deliberately not in the
    // folder: its rename had already happened, and repair has to take that as done and not as an
    // error.
    j.files = {{"heightmap.bmp", ".heightmap.bmp.Gg44Hh"},
               {"waves.bmp", ".waves.bmp.Aa11Bb"},
               {"ground.bmp", ".ground.bmp.Cc22Dd"},
               {"credit.txt", ".credit.txt.Ee33Ff"}};
    std::string text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<std::string> told = importer::check_folder(out);
    ASSERT_FALSE(told.empty());
    // The notice about the interrupted import comes first in the list.
    EXPECT_NE(told[0].find("cut short"), std::string::npos) << told[0];
    std::string error;
    ASSERT_TRUE(importer::repair_folder(out, importer::Report(), error)) << error;
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), sample::waves_bmp());
    EXPECT_EQ(fixture::read_bytes(out + "/ground.bmp"), sample::ground_bmp());
    // credit.txt is not one of the three fixed files; it arrives because repair follows the
    // journal's list.
    EXPECT_EQ(fixture::read_bytes(out + "/credit.txt"), std::vector<uint8_t>{'c'});
    EXPECT_TRUE(importer::check_folder(out).empty());

    // one cut short while still writing: the old files stand, and the next import removes what its journal names
    j.placing = false;
    // Before placing, the entries give final names with no temporary, so leftovers must be found
    // by the name's pattern.
    for (auto& f : j.files)
        f.second.clear();
    text = importer::journal_text(j);
    fixture::write_bytes(out + "/" + importer::JOURNAL_FILE_NAME, std::vector<uint8_t>(text.begin(), text.end()));
    // A leftover whose target is known from the journal alone, unlike the three bitmaps.
    fixture::write_bytes(out + "/.credit.txt.Ii55Jj", {'x'});
    EXPECT_TRUE(importer::check_folder(out).empty()) << "the old files were never touched";
    fixture::Raster ras;
    ras.width = ras.height = 30;
    ras.value = [](int y, int x) { return x * y; };
    import(write("small.tif", ras));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : fixture::snapshot(out))
        names.push_back(name);
    // The new import has removed the journal and the leftover, and kept credit.txt, which the
    // earlier repair had put in place.
    EXPECT_EQ(names, (std::vector<std::string>{"credit.txt", "ground.bmp", "heightmap.bmp", "waves.bmp"}));
}

// ---- --check ----

TEST(CheckCorners, NamesAnOldHeaderOnceAndAFileGivenAsTheFolder)
{
    std::string dir = fixture::temp_dir();
    ASSERT_TRUE(sample::write_sample_files(dir));
    // Written by ImageMagick, with its error output dropped, so a machine without the tool skips
    // quietly.
    std::string cmd = "convert -size 128x128 xc:gray -type TrueColor BMP2:" + dir + "/ground.bmp 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        // The clean-up stands before the skip, which returns from the test.
        fixture::remove_tree(dir);
        GTEST_SKIP() << "ImageMagick's convert is not at hand";
    }
    std::vector<std::string> lines = importer::check_folder(dir);
    // Exactly one line: the short header also changes the file's length and its field positions,
    // but these follow from the header and are not listed apart.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("ground.bmp: 12-byte header (OS/2, BMP2); the program expects the 40-byte", 0), 0u)
        << lines[0];

    importer::Command check;
    check.what = importer::Command::CHECK;
    // A file where the folder is expected gets its own message and the status 1 for problems, not
    // the 2 of a wrong command line.
    check.folder = dir + "/ground.bmp";
    std::string out, err;
    EXPECT_EQ(importer::run(check, out, err), 1);
    EXPECT_EQ(out, dir + "/ground.bmp: not a folder; give the folder that holds the three files\n");
    fixture::remove_tree(dir);
}

}  // namespace
