// SPDX-License-Identifier: MIT
// test_import.cpp -- the importer on rasters made with GDAL: layout, orientation, mapping, nodata, resampling, scale, bad input.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/folder.h"
#include "importer/core/journal.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/gdal/import.h"
#include "importer/gdal/raster.h"
#include "sample/sample_terrain.h"
#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using importer::GRID_SIDE;
using importer::ImportResult;
using importer::ImportOptions;

namespace {

// The grid's side, 257 as the header checks below expect. The tests use it both to index heights
// and to size rasters whose cells must land one to one on the grid.
constexpr int N = GRID_SIDE;

// a folder per test, with the import's target below it
struct ImportTest : fixture::ImportFolderTest {
    // a GTiff input of w x h cells of type t with value(row, col)
    std::string tiff(const char* name, int w, int h, GDALDataType t, std::function<double(int, int)> value)
    {
        // The raster is written under root and not in out, so removing out between the cases of a
        // loop leaves the input alone. Calling again with the same name writes to the same path,
        // which the loops rely on to reuse one file name.
        fixture::Raster r;
        r.width = w;
        r.height = h;
        r.type = t;
        r.value = std::move(value);
        std::string path = root + "/" + name;
        fixture::write_raster(path, r);
        return path;
    }
};

// height of picture row y (0 north), column x
int at(const ImportResult& r, int y, int x) { return r.heights[(size_t)y * N + x]; }

// Joins four bytes, lowest first, as BMP headers store them: 3A 07 03 00 gives 58 + 7 * 256 + 3 *
// 65536 = 198458. The top byte is cast before its shift because a uint8_t promotes to int, where a
// value of 128 or more shifted by 24 would reach the sign bit. There is no bounds check, so
// callers assert the file's size first.
uint32_t u32(const std::vector<uint8_t>& b, int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; }

TEST_F(ImportTest, WritesTheExactLayoutTheProgramReadsWithGreyPixelsAndSampleTextures)
{
    ImportResult r = import(tiff("ramp.tif", 300, 200, GDT_Int16, [](int y, int x) { return x * 3 + y; }));
    std::vector<uint8_t> f = fixture::read_bytes(out + "/heightmap.bmp");
    // A row is 257 * 3 = 771 bytes of pixels, filled to 772 as BMP rows end on a multiple of four;
    // 257 rows make 198404, and the 54 bytes of header bring it to 198458. This has to be an
    // ASSERT, since the reads below index into f unchecked.
    ASSERT_EQ(f.size(), 198458u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(f, 2), 198458u);  // file size
    EXPECT_EQ(u32(f, 10), 54u);     // pixels right after the header
    EXPECT_EQ(u32(f, 14), 40u);     // the plain information header
    EXPECT_EQ(u32(f, 18), 257u);
    EXPECT_EQ(u32(f, 22), 257u);  // positive: bottom-up
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 24);
    EXPECT_EQ(u32(f, 30), 0u);  // no compression
    for (int row = 0; row < N; row++) {
        EXPECT_EQ(f[54 + (size_t)row * 772 + 771], 0) << "fill byte of stored row " << row;
        for (int x = 0; x < N; x++) {
            uint8_t b = fixture::bmp_byte(f, N, x, row, 0);
            ASSERT_EQ(b, fixture::bmp_byte(f, N, x, row, 1));
            ASSERT_EQ(b, fixture::bmp_byte(f, N, x, row, 2));
            // Stored rows run from the south up while r.heights starts in the north, so stored row
            // 0 is compared with picture row 256. Without the flip the test would pass only for an
            // import that writes the picture upside down.
            ASSERT_EQ(b, at(r, N - 1 - row, x)) << "stored row " << row << " pixel " << x;
        }
    }
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), sample::waves_bmp());
    EXPECT_EQ(fixture::read_bytes(out + "/ground.bmp"), sample::ground_bmp());
    EXPECT_TRUE(importer::check_folder(out).empty());
    // the files are readable by others like any file the user makes
    struct stat st;
    ASSERT_EQ(stat((out + "/heightmap.bmp").c_str(), &st), 0);
    // Group and others must both have the read bit. A file first made private to its owner and
    // then renamed into place would fail here if its mode were not widened.
    EXPECT_EQ(st.st_mode & 0044, 0044u);
}

// Quadrants of different heights: NW 1000, NE 500, SW 250, SE 0 metres.
TEST_F(ImportTest, KeepsNorthUpInViewersAndInTheWorld)
{
    // 300 x 200: one axis shrinks, the other grows, and the raster is not square
    import(tiff("quadrants.tif", 300, 200, GDT_Int16, [](int y, int x) {
        bool north = y < 100, west = x < 150;
        return north ? (west ? 1000 : 500) : (west ? 250 : 0);
    }));
    // The lowest ground is 0 m, not below zero, so no sea is made and all four quadrants share the
    // 249 steps from 6 to 255. 250 m is 250 * 249 / 1000 = 62.25 steps, which rounds to 62. Four
    // distinct heights let a flip or a transpose be told from the right layout.
    const int nw = 255, ne = 6 + 125, sw = 6 + 62, se = 6;  // 500 m: 124.5 steps rounds to 125
    // an image viewer (here GDAL's BMP reader) shows the input the right way up
    int w = 0, h = 0;
    std::vector<double> pic = fixture::read_image(out + "/heightmap.bmp", 1, w, h);
    ASSERT_EQ(pic.size(), (size_t)N * N);
    // The probes sit 10 pixels in from the corners, far from the middle where resampling blends
    // two quadrants, so exact values can be expected.
    EXPECT_EQ(pic[10 * N + 10], nw);
    EXPECT_EQ(pic[10 * N + 246], ne);
    EXPECT_EQ(pic[246 * N + 10], sw);
    EXPECT_EQ(pic[246 * N + 246], se);
    // the program: pixel n of file row i is grid row n (world x, east), column i (world -z, north)
    std::vector<uint8_t> f = fixture::read_bytes(out + "/heightmap.bmp");
    // The grid's row is passed as the pixel and its column as the stored row, which is the swap
    // the program makes when it reads the file. So grid(5, 250) is pixel 5, in the west, of stored
    // row 250, near the top of the picture: the north-west quadrant.
    auto grid = [&](int row, int col) { return fixture::bmp_byte(f, N, row, col, 0); };
    EXPECT_EQ(grid(5, 5), sw) << "grid vertex (0, 0) is the south-west corner";
    EXPECT_EQ(grid(250, 5), se) << "x grows to the east";
    EXPECT_EQ(grid(5, 250), nw) << "the column, -z, grows to the north";
    EXPECT_EQ(grid(250, 250), ne);
}

// One mapping case: probes[k] sits in cell (0, k) of a 257 x 257 raster filled with probes[0].
struct MappingCase {
    const char* name;
    GDALDataType type;
    ImportOptions::sea_choice sea;
    double sea_level;
    // heights[k] is the height expected for probes[k]. The check loops over probes, so a shorter
    // heights list would be read past its end. Since probes[0] also fills the rest of the raster,
    // the probes alone set the lowest and highest elevation.
    std::vector<double> probes;
    std::vector<int> heights;
    bool expect_sea;
};

// The sea spreads from 0 at the lowest point to 5 at the sea level, the land from 6 at the sea
// level (or at the lowest ground without a sea) to 255 at the highest. In the first case -50 m is
// halfway from -100 to 0, 2.5 rounding to 3, and 450 of 900 m is 124.5 steps, rounding to 125 and
// so height 131. A sea level far below the ground still counts: from -500 m, 0 m is half of the
// 1000 m up to the peak, also 131.
TEST_F(ImportTest, MapsSeaToZeroToFiveAndLandToSixTo255)
{
    const MappingCase cases[] = {
        {"signed 16-bit coast", GDT_Int16, ImportOptions::SEA_AUTO, 0, {-100, -50, -20, 0, 1, 450, 900},
         {0, 3, 4, 5, 6, 131, 255}, true},
        {"float fractions of a metre, inland", GDT_Float32, ImportOptions::SEA_AUTO, 0, {0.25, 0.5, 0.75}, {6, 131, 255},
         false},
        {"float coast above 255 m", GDT_Float32, ImportOptions::SEA_AUTO, 0, {-3.5, 0, 1234.5, 4000.25}, {0, 5, 83, 255},
         true},
        {"16-bit unsigned, inland", GDT_UInt16, ImportOptions::SEA_AUTO, 0, {1000, 30000, 60000}, {6, 128, 255}, false},
        {"flat ground", GDT_Int16, ImportOptions::SEA_AUTO, 0, {50}, {6}, false},
        {"sea level given above the lowest ground", GDT_Int16, ImportOptions::SEA_GIVEN, 200, {100, 150, 200, 201, 600},
         {0, 3, 5, 7, 255}, true},
        {"sea turned off on a coast", GDT_Int16, ImportOptions::SEA_NONE, 0, {-100, 400}, {6, 255}, false},
        {"everything below the sea level", GDT_Int16, ImportOptions::SEA_GIVEN, 0, {-40, -20, -10}, {0, 3, 4}, true},
        {"sea level below all ground", GDT_Int16, ImportOptions::SEA_GIVEN, -500, {0, 500}, {131, 255}, true},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The raster has the grid's own side, so each cell becomes one height with no blending and
        // a single-cell probe keeps its exact elevation.
        std::string path = tiff("probes.tif", N, N, c.type, [&](int y, int x) {
            return y == 0 && x < (int)c.probes.size() ? c.probes[(size_t)x] : c.probes[0];
        });
        ImportOptions o;
        o.sea = c.sea;
        o.sea_level = c.sea_level;
        ImportResult r = import(path, o);
        EXPECT_EQ(r.map.sea, c.expect_sea);
        if (c.expect_sea && c.sea == ImportOptions::SEA_AUTO) {
            EXPECT_EQ(r.map.sea_level, 0);
        }
        for (size_t k = 0; k < c.probes.size(); k++)
            EXPECT_EQ(at(r, 0, (int)k), c.heights[k]) << "elevation " << c.probes[k];
        // Each case starts without a target folder, so no file of the case before it can influence
        // the next import.
        fixture::remove_tree(out);
    }
}

// 64 x 64: the western 24 columns have no data, the rest is ground at 500
// m with a 1100 m peak in the north-east and, for a coast, a -100 m corner
// in the south-east.
struct NodataCase {
    const char* name;
    GDALDataType type;
    bool coast;
    bool nan;  // no data as NaN cells instead of a nodata value
};

TEST_F(ImportTest, NodataBecomesSeaOrLowestGroundAndWeighsNothing)
{
    const NodataCase cases[] = {
        {"signed 16-bit coast with a nodata value", GDT_Int16, true, false},
        {"signed 16-bit inland with a nodata value", GDT_Int16, false, false},
        {"float coast with NaN cells", GDT_Float32, true, true},
    };
    for (const NodataCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = ras.height = 64;
        ras.type = c.type;
        // With NaN cells no nodata value is declared, so the importer has to recognise NaN by
        // itself; otherwise -32768 is declared and stands in the western cells.
        ras.has_nodata = !c.nan;
        ras.nodata = -32768;
        ras.value = [&](int y, int x) {
            if (x < 24)
                return c.nan ? NAN : -32768.0;
            if (y < 4 && x >= 60)
                return 1100.0;
            return c.coast && y >= 56 && x >= 56 ? -100.0 : 500.0;
        };
        std::string path = root + "/nodata.tif";
        fixture::write_raster(path, ras);
        ImportResult r = import(path);
        EXPECT_EQ(r.input.nodata_cells, 24 * 64);
        EXPECT_EQ(r.input.lowest, c.coast ? -100 : 500) << "nodata stays out of the range";
        EXPECT_EQ(r.input.highest, 1100);
        int nodata_height = c.coast ? 5 : 6;
        // Inland the ground is itself the lowest elevation, so it and the cells without data both
        // come to 6. What that case shows is that -32768 did not stretch the range: if it had, 500
        // m would lie close to the top of the scale.
        int ground = c.coast ? 6 + 113 : 6;  // 500 of 1100 m above the sea is 113.2 steps
        int wrong = 0;
        // One cell covers about 257 / 64 = 4.02 grid columns, so the data begins near column 96.4.
        // The window leaves out the peak (rows up to about 16) and the low corner (from about row
        // 225), leaving just two expected values; columns 91 to 96 get -1, as not checked.
        for (int y = 30; y < 200; y++) {
            for (int x = 0; x < 200; x++) {
                // cells with no data under them, then ground right up to the edge of the data
                int want = x <= 90 ? nodata_height : x >= 97 ? ground : -1;
                // The count goes up for each mismatch but only the first five are reported, so a
                // general failure does not print thousands of lines. The order of the conditions
                // matters: wrong++ is reached only once a mismatch is established.
                if (want >= 0 && at(r, y, x) != want && wrong++ < 5)
                    ADD_FAILURE() << "height " << at(r, y, x) << " at row " << y << ", column " << x;
            }
        }
        EXPECT_EQ(wrong, 0);
        // This counts grid cells, unlike input.nodata_cells, which counts cells of the raster.
        // About 96 of the 257 columns have no data under them, so the bound of 90 columns leaves
        // room for how the edge is treated.
        EXPECT_GT(r.no_data_cells, 90 * N);
        std::string text = importer::summary(r);
        EXPECT_NE(text.find("1,536 nodata cells"), std::string::npos) << text;
        EXPECT_NE(text.find(c.coast ? "become sea (5)" : "become the lowest ground (6)"), std::string::npos)
            << text;
        fixture::remove_tree(out);
    }
}

TEST_F(ImportTest, StretchesANonSquareProjectedRasterAndReportsBothScales)
{
    fixture::Raster ras;
    ras.width = 200;
    ras.height = 100;
    ras.value = [](int, int x) { return 100 + x; };  // 100 .. 299 m, rising to the east
    ras.crs = "EPSG:32632";
    // GDAL's order is the west edge, the cell width, a rotation term, the north edge, a rotation
    // term and the cell height, negative because rows run south. 200 x 100 cells of 10 m give the
    // 2000 m and 1000 m used below.
    double gt[6] = {400000, 10, 0, 5100000, 0, -10};  // 10 m cells: 2 x 1 km
    std::copy(gt, gt + 6, ras.geotransform);
    std::string path = root + "/strip.tif";
    fixture::write_raster(path, ras);
    ImportResult r = import(path);
    EXPECT_LT(at(r, 128, 2), at(r, 128, 254));
    EXPECT_EQ(at(r, 128, 0), 6);
    EXPECT_EQ(at(r, 128, 256), 255);
    ASSERT_TRUE(r.scale.horizontal_known);
    EXPECT_NEAR(r.scale.x_metres_per_unit, 2000.0 / N, 1e-9);
    EXPECT_NEAR(r.scale.z_metres_per_unit, 1000.0 / N, 1e-9);
    // The 199 m of relief fill 249 steps of about 0.799 m, and a step is 0.05 units, so a unit of
    // height stands for about 15.98 m. The exaggeration is the horizontal scale over this: 7.782 /
    // 15.98 is about 0.49, so relief looks flatter than it is.
    double vertical = (299.0 - 100.0) / 249 / 0.05;  // metres per unit: 20 height steps to the unit
    EXPECT_NEAR(r.scale.vertical_metres_per_unit, vertical, 1e-3);
    EXPECT_NEAR(r.scale.exaggeration_x, 2000.0 / N / vertical, 1e-3);
    std::string text = importer::summary(r);
    EXPECT_NE(text.find("not square and is stretched"), std::string::npos) << text;
    EXPECT_NE(text.find("7.782 m west to east (x), 3.891 m south to north"), std::string::npos) << text;
    EXPECT_NE(text.find("ground 2 x 1 km"), std::string::npos) << text;
}

TEST_F(ImportTest, SummarisesAGeographicCoast)
{
    // one degree square at 45..46 N: the west half sea at -100 m, then land rising to 980 m
    fixture::Raster ras;
    ras.width = ras.height = 100;
    ras.value = [](int, int x) { return x < 50 ? -100 : (x - 50) * 20; };
    ras.crs = "EPSG:4326";
    double gt[6] = {8, 0.01, 0, 46, 0, -0.01};
    std::copy(gt, gt + 6, ras.geotransform);
    std::string path = root + "/coast.tif";
    fixture::write_raster(path, ras);
    ImportResult r = import(path);
    ASSERT_TRUE(r.map.sea);
    EXPECT_EQ(r.map.sea_level, 0);
    double share = 100.0 * r.sea_cells / (N * N);
    EXPECT_NEAR(share, 50, 1.5);
    // Metres in one degree along a great circle of a sphere with the Earth's mean radius, about
    // 111195. A degree of longitude shrinks by the cosine of the latitude, taken at the middle of
    // the raster, 45.5 degrees: about 303.3 m per unit in x against 432.7 m in z.
    const double metres_per_degree = 6371008.8 * M_PI / 180;
    EXPECT_NEAR(r.scale.x_metres_per_unit, metres_per_degree * std::cos(45.5 * M_PI / 180) / N, 0.01);
    EXPECT_NEAR(r.scale.z_metres_per_unit, metres_per_degree / N, 0.01);
    EXPECT_NEAR(r.map.metres_per_step, 980.0 / 249, 1e-3);
    EXPECT_NEAR(r.scale.exaggeration_z, metres_per_degree / N / (980.0 / 249 / 0.05), 1e-3);
    std::string text = importer::summary(r);
    // The share of sea is cut to a whole number and followed by a point, so the search holds for
    // whatever decimals the summary prints after it. The 3.936 is 980 / 249 metres per step, and
    // that divided by 0.05 is the 78.71 m of a vertical unit.
    for (std::string want : {std::string("GTiff, Int16, 100 x 100 cells"), std::string("-100 .. 980 m"),
                             std::string("0 m, as the input goes down to -100 m"),
                             std::string("3.936 m per height step above the sea level"),
                             "sea " + std::to_string((int)share) + ".", std::string("from degrees"),
                             std::string("1 unit = 78.71 m"), std::string("wrote      " + out + "/heightmap.bmp")})
        EXPECT_NE(text.find(want), std::string::npos) << "no \"" << want << "\" in\n" << text;
}

TEST_F(ImportTest, MapsTheGridsHighestPointTo255AndSaysWhereTheInputsPeakWent)
{
    // a lone 2000 m cell on a 0..499 m ramp averages away when 1000 cells shrink to 257
    ImportResult r = import(
        tiff("peak.tif", 1000, 1000, GDT_Int16, [](int y, int x) { return y == 500 && x == 500 ? 2000 : x / 2; }));
    // input.highest is the peak of the raw cells, map.highest that of the resampled grid, and the
    // mapping must use the second. Scaled by the raw 2000 m, the ramp's 499 m would reach only
    // about 6 + 62 = 68 and most of the range would go unused.
    EXPECT_EQ(r.input.highest, 2000);
    EXPECT_LT(r.map.highest, 1000);
    EXPECT_EQ(*std::max_element(r.heights.begin(), r.heights.end()), 255);
    EXPECT_NE(importer::summary(r).find("the input's peak, 2000 m, comes to"), std::string::npos);
}

// Red, green and blue thirds of a colour image become their luminance.
struct ColourCase {
    const char* name;
    const char* driver;
    bool palette;
};

TEST_F(ImportTest, TakesAColourImageAsItsLuminance)
{
    const ColourCase cases[] = {{"RGB GeoTIFF", "GTiff", false}, {"RGB PNG", "PNG", false},
                                 {"paletted GeoTIFF", "GTiff", true}};
    const int rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = ras.height = N;
        ras.type = GDT_Byte;
        auto third = [](int x) { return x < 86 ? 0 : x < 172 ? 1 : 2; };
        if (c.palette) {
            // The cells hold the palette indices 0, 1 and 2. Taken as plain elevations they would
            // map to 6, 131 and 255, so the heights expected below can only come from looking the
            // colours up.
            ras.value = [&](int, int x) { return third(x); };
            for (const int* p : rgb)
                ras.palette.push_back({(short)p[0], (short)p[1], (short)p[2], 255});
        } else {
            ras.bands = 3;
            // GDAL numbers bands from 1, while the colour table starts at 0.
            ras.band_value = [&](int b, int, int x) { return rgb[third(x)][b - 1]; };
        }
        std::string path = root + "/colour." + (std::string(c.driver) == "PNG" ? "png" : "tif");
        fixture::write_raster(path, ras, c.driver);
        ImportResult r = import(path);
        EXPECT_TRUE(r.input.luminance);
        // luminance 54.2 (red), 182.4 (green), 18.4 (blue)
        EXPECT_EQ(at(r, 100, 40), 60);
        // Blue is the darkest and green the brightest, so they take the ends, 6 and 255. Red lies
        // between: (54.2 - 18.4) * 249 / (182.4 - 18.4) is 54.4 steps, which gives the 60 above.
        // The columns probed are well inside their thirds, away from blended edges.
        EXPECT_EQ(at(r, 100, 128), 255);
        EXPECT_EQ(at(r, 100, 220), 6);
        fixture::remove_tree(out);
    }
}

// Every format reads to the same heights as a GeoTIFF of the same cells.
struct FormatCase {
    const char* name;
    const char* driver;
    const char* file;
    GDALDataType type;
    int side;
    double scale;  // the cells hold scale * (row + col)
    // The largest difference in height steps allowed from the GeoTIFF. JPEG gets 4 because it is
    // lossy; the others get 1.
    int tolerance;
};

TEST_F(ImportTest, ReadsTheCommonFormatsAlike)
{
    const FormatCase cases[] = {
        {"8-bit PNG", "PNG", "in.png", GDT_Byte, 64, 1, 1},
        {"16-bit PNG", "PNG", "in.png", GDT_UInt16, 64, 400, 1},
        {"ASCII grid", "AAIGrid", "in.asc", GDT_Int16, 64, 1, 1},
        {"BMP", "BMP", "in.bmp", GDT_Byte, 64, 1, 1},
        {"JPEG", "JPEG", "in.jpg", GDT_Byte, 64, 1, 4},
        {"SRTM tile", "SRTMHGT", "N46E008.hgt", GDT_Int16, 1201, 1, 1},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        int side = c.side;
        double top = 126.0;  // keeps 8-bit cells in range
        // Elevations are rounded before they are scaled, so the file and the reference hold the
        // same whole numbers up to the factor. The mapping stretches the range from lowest to
        // highest, so a constant factor cancels out: 16-bit cells up to 126 * 400 = 50400 must
        // give the same heights as cells up to 126.
        auto cell = [&](int y, int x) { return std::round((y + x) * top / (2.0 * (side - 1))) * c.scale; };
        ImportResult want = import(tiff("reference.tif", side, side, GDT_Int16, [&](int y, int x) {
            return std::round((y + x) * top / (2.0 * (side - 1)));
        }));
        fixture::Raster ras;
        ras.width = ras.height = side;
        ras.type = c.type;
        ras.value = cell;
        if (std::string(c.driver) == "SRTMHGT") {  // a one-degree tile, cell centres on the whole degrees
            ras.crs = "EPSG:4326";
            // The tile has 1201 cells over 1200 intervals, with the outer centres on the degree
            // lines. A geotransform gives the outer corner of the first cell, hence the half cell
            // west of 8 and north of 47. The tile's name gives its south-west corner, N46E008.
            double gt[6] = {8 - 0.5 / 1200, 1.0 / 1200, 0, 47 + 0.5 / 1200, 0, -1.0 / 1200};
            std::copy(gt, gt + 6, ras.geotransform);
        }
        std::string path = root + "/" + c.file;
        fixture::write_raster(path, ras, c.driver);
        ImportResult got = import(path);
        EXPECT_EQ(got.input.driver, c.driver);
        int worst = 0;
        for (size_t i = 0; i < got.heights.size(); i++)
            worst = std::max(worst, std::abs(got.heights[i] - want.heights[i]));
        EXPECT_LE(worst, c.tolerance);
        fixture::remove_tree(out);
    }
}

TEST_F(ImportTest, MakesTexturesFromImagesAndKeepsTheOnesItWasNotAskedFor)
{
    // waves: red over blue; ground: one grey band
    fixture::Raster waves;
    waves.width = waves.height = 64;
    waves.type = GDT_Byte;
    waves.bands = 3;
    // In the upper half only band 1 is lit; in the lower half bands 2 and 3 are. The checks below
    // read red and blue, which swap between the halves, so they catch a vertical flip as well as a
    // swapped channel order.
    waves.band_value = [](int b, int y, int) { return (y < 32) == (b == 1) ? 255 : 0; };
    fixture::write_raster(root + "/waves.png", waves, "PNG");
    std::string heights = tiff("hills.tif", 40, 40, GDT_Int16, [](int y, int x) { return x + y; });
    std::string ground = tiff("grey.tif", 16, 16, GDT_Byte, [](int, int) { return 200; });
    ImportOptions o;
    o.waves = root + "/waves.png";
    o.ground = ground;
    import(heights, o);
    std::vector<uint8_t> w = fixture::read_bytes(out + "/waves.bmp");
    // 128 x 128 pixels of three bytes are 49152, and 54 bytes of header make 49206. Rows of 384
    // bytes are already a multiple of four and need no filling.
    ASSERT_EQ(w.size(), 49206u);
    EXPECT_EQ(importer::check_file(out, "waves.bmp"), std::vector<std::string>());
    // stored row 127 is the top of the picture
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 120, 2), 255);
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 120, 0), 0);
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 5, 2), 0);
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 5, 0), 255);
    std::vector<uint8_t> g = fixture::read_bytes(out + "/ground.bmp");
    ASSERT_EQ(g.size(), 49206u);
    for (int b = 0; b < 3; b++)
        EXPECT_EQ(fixture::bmp_byte(g, 128, 70, 70, b), 200);

    // without the options, textures already there stay as they are, even broken ones
    fixture::write_bytes(out + "/waves.bmp", {'m', 'i', 'n', 'e'});
    // Run again over the same folder with neither texture asked for. The four bytes are no BMP, so
    // this shows that an existing file is left alone whatever it holds, with the summary
    // mentioning that it does not fit.
    ImportResult r = import(heights);
    EXPECT_EQ(fixture::read_bytes(out + "/waves.bmp"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(fixture::read_bytes(out + "/ground.bmp"), g);
    EXPECT_EQ(r.written, std::vector<std::string>({"heightmap.bmp"}));
    std::string text = importer::summary(r);
    EXPECT_NE(text.find("waves.bmp as it was (it does not fit"), std::string::npos) << text;
    EXPECT_NE(text.find("ground.bmp as it was\n"), std::string::npos) << text;
    // a missing one gets the sample
    unlink((out + "/ground.bmp").c_str());
    import(heights);
    EXPECT_EQ(fixture::read_bytes(out + "/ground.bmp"), sample::ground_bmp());
}

TEST_F(ImportTest, ReportsProgressOnlyForLargeInputsAndPrintsNothingItself)
{
    std::string small = tiff("small.tif", 300, 300, GDT_Int16, [](int y, int x) { return x + y; });
    std::string large = tiff("large.tif", 2049, 2049, GDT_Int16, [](int y, int x) { return x + y; });
    for (const std::string& input : {small, large}) {
        SCOPED_TRACE(input);
        std::vector<double> done;
        ImportOptions o;
        // The callback captures nothing, as report.progress is handed its context through
        // report.data; the list to fill travels there as a void pointer and is cast back here.
        o.report.progress = [](double d, const char* what, void* to) {
            EXPECT_STREQ(what, "reading");
            static_cast<std::vector<double>*>(to)->push_back(d);
        };
        o.report.data = &done;
        // Capturing starts after the rasters are written, so only the import's own output counts.
        // Both captures are fetched before the continue for the small input, as a capture left
        // open would make the next one fail.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        import(input, o);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a step below the command line printed";
        if (input == small) {
            EXPECT_TRUE(done.empty());
            continue;
        }
        ASSERT_GE(done.size(), 2u);
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(done.back(), 1.0);
    }
}

// One bad run: set up the fault, then the options to run with.
struct BadCase {
    const char* name;
    // Sets up the fault on disk and points the options at it. It runs after the target folder and
    // any old files are in place, so it may replace them or choose another o.dir.
    std::function<void(const std::string& root, ImportOptions& o)> make;
    std::string names;  // what the one-line message must name, relative to root (or to the target, DIR/...)
    const char* says;   // and a word of what is wrong
};

TEST_F(ImportTest, BadInputFailsWithOneLineAndLeavesTheFolderAsItWas)
{
    auto good = [](const std::string& root) {
        fixture::Raster ras;
        ras.width = ras.height = 30;
        ras.value = [](int y, int x) { return x * y; };
        fixture::write_raster(root + "/good.tif", ras);
        return root + "/good.tif";
    };
    const BadCase cases[] = {
        {"missing", [](const std::string& r, ImportOptions& o) { o.input = r + "/nothing.tif"; }, "nothing.tif",
         "no such file"},
        {"a folder", [](const std::string& r, ImportOptions& o) { mkdir((o.input = r + "/d.tif").c_str(), 0755); },
         "d.tif", "folder"},
        {"empty", [](const std::string& r, ImportOptions& o) { fixture::write_bytes(o.input = r + "/e.tif", {}); },
         "e.tif", "empty"},
        {"not a raster",
         [](const std::string& r, ImportOptions& o) { fixture::write_bytes(o.input = r + "/t.tif", {'h', 'i', '\n'}); },
         "t.tif", "not a raster"},
        {"truncated",
         [](const std::string& r, ImportOptions& o) {
             fixture::Raster ras;
             ras.width = ras.height = 300;
             ras.value = [](int y, int x) { return x + y; };
             fixture::write_raster(o.input = r + "/cut.tif", ras);
             std::vector<uint8_t> b = fixture::read_bytes(o.input);
             b.resize(b.size() * 2 / 5);
             fixture::write_bytes(o.input, b);
         },
         "cut.tif", "truncated"},
        {"an empty band",
         [](const std::string& r, ImportOptions& o) {
             fixture::Raster ras;
             ras.width = ras.height = 8;
             ras.has_nodata = true;
             ras.nodata = -9999;
             ras.value = [](int, int) { return -9999; };
             fixture::write_raster(o.input = r + "/void.tif", ras);
         },
         "void.tif", "nodata"},
        {"unreadable",
         [&](const std::string& r, ImportOptions& o) {
             o.input = good(r);
             chmod(o.input.c_str(), 0);
         },
         "good.tif", "Permission denied"},
        {"a waves image that is not one",
         [&](const std::string& r, ImportOptions& o) {
             o.input = good(r);
             fixture::write_bytes(o.waves = r + "/w.png", {'n', 'o'});
         },
         "w.png", "not a raster"},
        {"a missing ground image",
         [&](const std::string& r, ImportOptions& o) {
             o.input = good(r);
             o.ground = r + "/g.png";
         },
         "g.png", "no such file"},
        {"a target that is a file",
         [&](const std::string& r, ImportOptions& o) {
             o.input = good(r);
             fixture::write_bytes(o.dir = r + "/plain", {'x'});
         },
         "plain", "not a folder"},
        {"a heightmap that is a folder",
         [&](const std::string& r, ImportOptions& o) {
             o.input = good(r);
             // Both levels are made because o.dir is either out or out/deeper. Calls that do not
             // apply simply fail and are ignored: the mkdir of a folder already there, or the
             // unlink when there is no old heightmap to make way for the folder.
             mkdir((r + "/out").c_str(), 0755);
             mkdir(o.dir.c_str(), 0755);
             unlink((o.dir + "/heightmap.bmp").c_str());
             mkdir((o.dir + "/heightmap.bmp").c_str(), 0755);
         },
         "DIR/heightmap.bmp", "cannot replace"},
    };
    for (bool old_files : {false, true}) {
        for (const BadCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (old_files ? ", over old files" : ", into a new folder"));
            if (std::string(c.name) == "unreadable" && geteuid() == 0)
                continue;  // root reads everything
            std::string case_root = fixture::temp_dir();
            ImportOptions o;
            // Without old files the target lies two levels below what exists, so a failed import
            // that left even the parent folder behind would show up in the snapshot.
            o.dir = case_root + "/out" + (old_files ? "" : "/deeper");
            if (old_files) {
                mkdir(o.dir.c_str(), 0755);
                fixture::write_bytes(o.dir + "/heightmap.bmp", sample::heightmap_bmp());
                fixture::write_bytes(o.dir + "/ground.bmp", {'o', 'l', 'd'});
            }
            c.make(case_root, o);
            // Taken after the fault is set up, so the comparison at the end covers only what the
            // run changed. All checks in this loop are EXPECTs, so case_root is removed even when
            // one fails.
            auto before = fixture::snapshot(case_root);
            importer::Command cmd;
            cmd.what = importer::Command::IMPORT;
            cmd.import = o;
            std::string sout, serr;
            EXPECT_EQ(importer::run(cmd, sout, serr), 1);
            EXPECT_EQ(sout, "");
            EXPECT_EQ(std::count(serr.begin(), serr.end(), '\n'), 1) << serr;
            // substr(3) drops DIR but keeps its slash, so DIR/heightmap.bmp becomes the target
            // folder plus /heightmap.bmp; other names are taken below case_root. The rfind calls
            // with position 0 test for a prefix.
            std::string named = c.names.rfind("DIR/", 0) == 0 ? o.dir + c.names.substr(3) : case_root + "/" + c.names;
            EXPECT_EQ(serr.rfind("orvanel-import: " + named, 0), 0u) << serr;
            EXPECT_NE(serr.find(c.says), std::string::npos) << serr;
            EXPECT_TRUE(fixture::snapshot(case_root) == before) << "the folders changed";
            fixture::remove_tree(case_root);
        }
    }
}

TEST_F(ImportTest, BringsSixteenBitTexturesDownToEightBits)
{
    fixture::Raster waves;
    waves.width = waves.height = 16;
    waves.type = GDT_UInt16;
    waves.bands = 3;
    // Full scale must come to 255 and half scale to about half: 32768 / 257 is 127.5, expected as
    // 128. Clamping to eight bits instead of scaling would turn all three bands into 255, which
    // the blue band exposes.
    waves.band_value = [](int b, int, int) { return b == 3 ? 32768 : 65535; };
    ImportOptions o;
    o.waves = write("waves16.png", waves, "PNG");
    fixture::Raster ground;
    ground.width = ground.height = 30;
    ground.value = [](int y, int x) { return x + y; };
    import(write("ground.tif", ground), o);
    std::vector<uint8_t> w = fixture::read_bytes(out + "/waves.bmp");
    ASSERT_EQ(w.size(), 49206u);
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 64, 0), 128);  // blue
    EXPECT_EQ(fixture::bmp_byte(w, 128, 64, 64, 2), 255);  // red
}

}  // namespace
