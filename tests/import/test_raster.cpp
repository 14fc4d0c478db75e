// SPDX-License-Identifier: MIT
// test_raster.cpp -- the raster reader: north up however stored, windows, overviews, masks, turned grids, any name GDAL takes, the averages.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/cli/summary.h"
#include "importer/core/folder.h"
#include "importer/core/journal.h"
#include "importer/core/mapping.h"
#include "importer/core/records.h"
#include "importer/core/text.h"
#include "importer/gdal/gdal_messages.h"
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
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using importer::GRID_SIDE;
using importer::ImportOptions;
using importer::ImportResult;

namespace {

constexpr int N = GRID_SIDE;

// a folder per test, with the import's target below it
using RasterTest = fixture::ImportFolderTest;

// height of picture row y (0 north), column x
int at(const ImportResult& r, int y, int x) { return r.heights[(size_t)y * N + x]; }

// One way of storing the same 64 x 64 quadrants (north-up NW 1000, NE 500,
// SW 250, SE 0 m): stored cell (row, col) is true cell (y, x), and the
// geotransform says so.
struct Storage {
    const char* name;
    std::function<std::pair<int, int>(int row, int col)> true_cell;  // (y, x), y from the north
    double gt[6];
    const char* says;  // in the grid line
    const char* crs = "EPSG:32632";
};

TEST_F(RasterTest, PutsNorthUpHoweverTheRasterIsStored)
{
    const int S = 64;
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
            EXPECT_NEAR(r.scale.x_metres_per_unit, S * d / N, 0.05);
            EXPECT_NEAR(r.scale.z_metres_per_unit, S * d / N, 0.05);
        }
        std::string text = importer::summary(r);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        fixture::remove_tree(out);
    }
}

TEST_F(RasterTest, WarpsARotatedRasterNorthUpWithNoDataOutsideIt)
{
    // a 60 x 60 ramp rising to the east, turned 30 degrees: its bounding box has empty corners
    const double d = 10, a = 30 * M_PI / 180;
    fixture::Raster ras;
    ras.width = ras.height = 60;
    ras.crs = "EPSG:32632";
    double gt[6] = {400000, d * std::cos(a), d * std::sin(a), 5100000, d * std::sin(a), -d * std::cos(a)};
    std::copy(gt, gt + 6, ras.geotransform);
    ras.value = [](int, int col) { return 100 + col * 10; };
    ImportResult r = import(write("turned.tif", ras));
    EXPECT_TRUE(r.input.warped);
    EXPECT_GT(r.no_data_cells, 0);
    EXPECT_EQ(at(r, 0, 0), 6) << "the empty north-west corner is the lowest ground";
    // along the middle row the ramp still rises west to east
    EXPECT_LT(at(r, 128, 60), at(r, 128, 128));
    EXPECT_LT(at(r, 128, 128), at(r, 128, 196));
    EXPECT_NE(importer::summary(r).find("warped view"), std::string::npos);
    EXPECT_EQ(r.input.width, 60) << "the input line describes the file, not the warped view";
    EXPECT_EQ(r.input.valid_cells, 60 * 60);
    EXPECT_EQ(r.input.nodata_cells, 0);
}

// the whole of path's band 1 as one grid, nodata as NaN
importer::Grid whole(const std::string& path, double nodata)
{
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

TEST_F(RasterTest, ReadsInWindowsExactlyAsIfTheRasterWereWhole)
{
    const double nodata = -32768;
    auto hash = [](int y, int x) { return sample::mix((uint32_t)(y * 7919 + x)); };
    const WindowCase cases[] = {
        {"a ramp, not square", 300, 200, [](int y, int x) { return x * 3 + y; }},
        {"a lone peak on a ramp", 1000, 1000, [](int y, int x) { return y == 500 && x == 500 ? 2000 : x / 2; }},
        {"riddled with nodata, in holes and scattered",
         1301, 1103,
         [&](int y, int x) {
             bool hole = std::hypot(x - 400, y - 300) < 120 || (x > 900 && y < 200);
             return hole || hash(y, x) % 5 == 0 ? nodata : (double)(hash(y, x) % 2000) - 300;
         }},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = c.width;
        ras.height = c.height;
        ras.has_nodata = true;
        ras.nodata = nodata;
        ras.value = c.value;
        std::string path = write("windows.tif", ras);
        importer::Grid want;
        std::string error;
        ASSERT_TRUE(importer::resample(whole(path, nodata), N, N, want, error)) << error;
        for (int cells : {1 << 21, 3000}) {  // the usual window, and one of a few rows
            SCOPED_TRACE(cells);
            importer::ReadOptions how;
            how.window_cells = cells;
            std::vector<importer::Grid> got;
            importer::Source info;
            ASSERT_TRUE(importer::read_raster(path, 1, N, how, got, info, error)) << error;
            ASSERT_EQ(got[0].cells.size(), want.cells.size());
            int differ = 0;
            for (size_t i = 0; i < want.cells.size(); i++) {
                float g = got[0].cells[i], w = want.cells[i];
                differ += !(g == w || (std::isnan(g) && std::isnan(w)));
            }
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST_F(RasterTest, AveragesASmallBlockIntoExactlyOneGridCell)
{
    // 1028 = 4 x 257: the block at 400..403 is grid cell 100 exactly; interpolation would spread it
    fixture::Raster ras;
    ras.width = ras.height = 1028;
    ras.value = [](int y, int x) { return y / 4 == 100 && x / 4 == 150 ? 1000 : 0; };
    ImportResult r = import(write("block.tif", ras));
    EXPECT_EQ(r.map.lowest, 0);
    EXPECT_EQ(r.map.highest, 1000);
    EXPECT_EQ(at(r, 100, 150), 255);
    EXPECT_EQ(std::count(r.heights.begin(), r.heights.end(), 6), N * N - 1);
}

TEST(AreaAverage, SharesACellCutByAGridLineByArea)
{
    // cell k of a ramp holds k over [k, k + 1): the area average over [a, b) is the integral of floor(t) over it
    auto integral = [](double t) {  // of floor from 0 to t
        double k = std::floor(t);
        return k * (k - 1) / 2 + k * (t - k);
    };
    for (int side : {1000, 1031, 258}) {
        SCOPED_TRACE(side);
        importer::Grid in, out;
        in.width = side;
        in.height = 3;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < side; x++)
                in.cells.push_back((float)x);
        std::string error;
        ASSERT_TRUE(importer::resample(in, N, N, out, error)) << error;
        double step = (double)side / N;
        for (int j = 0; j < N; j++)
            ASSERT_NEAR(out.cells[(size_t)128 * N + j], (integral((j + 1) * step) - integral(j * step)) / step, 1e-3)
                << "grid column " << j;
    }
}

// band 1 of path read by our reader into the N x N grid; empty when it fails the test
importer::Grid ours(const std::string& path, importer::Source& info)
{
    std::vector<importer::Grid> grids;
    std::string error;
    EXPECT_TRUE(importer::read_raster(path, 1, N, importer::ReadOptions(), grids, info, error)) << error;
    return grids.empty() ? importer::Grid() : grids[0];
}

// what one of GDAL's programs (GDALWarp or GDALTranslate, as a library) makes of path: band 1 as a grid, nodata NaN
importer::Grid gdal_made(const std::string& path, const std::vector<const char*>& args, bool warp)
{
    GDALDatasetH src = GDALOpen(path.c_str(), GA_ReadOnly);
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    GDALDatasetH made = nullptr;
    if (warp) {
        GDALWarpAppOptions* o = GDALWarpAppOptionsNew(argv.data(), nullptr);
        made = GDALWarp("", nullptr, 1, &src, o, nullptr);
        GDALWarpAppOptionsFree(o);
    } else {
        GDALTranslateOptions* o = GDALTranslateOptionsNew(argv.data(), nullptr);
        made = GDALTranslate("", src, o, nullptr);
        GDALTranslateOptionsFree(o);
    }
    importer::Grid g;
    if (made) {
        g.width = GDALGetRasterXSize(made);
        g.height = GDALGetRasterYSize(made);
        g.cells.resize((size_t)g.width * g.height);
        GDALRasterBandH b = GDALGetRasterBand(made, 1);
        int has = 0;
        double nodata = GDALGetRasterNoDataValue(b, &has);
        EXPECT_EQ(GDALRasterIO(b, GF_Read, 0, 0, g.width, g.height, g.cells.data(), g.width, g.height, GDT_Float32, 0,
                               0),
                  CE_None);
        for (float& v : g.cells)
            v = has && v == (float)nodata ? NAN : v;
        GDALClose(made);
    }
    GDALClose(src);
    return g;
}

// The differences of two N x N grids where both have data, in units of
// step: the mean, the largest away from the raster's edges (where the two
// cover a grid cell's part differently), and how many cells only one has data in.
struct Agreement {
    double mean = 0, worst = 0;
    long both = 0, only_one = 0;
};

Agreement agreement(const importer::Grid& a, const importer::Grid& b, double step)
{
    Agreement r;
    auto edge = [&](int y, int x) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int yy = std::clamp(y + dy, 0, N - 1), xx = std::clamp(x + dx, 0, N - 1);
                size_t i = (size_t)yy * N + xx;
                if (std::isnan(a.cells[i]) || std::isnan(b.cells[i]))
                    return true;
            }
        return false;
    };
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            size_t i = (size_t)y * N + x;
            bool na = std::isnan(a.cells[i]), nb = std::isnan(b.cells[i]);
            r.only_one += na != nb;
            if (na || nb)
                continue;
            double d = std::fabs(a.cells[i] - b.cells[i]) / step;
            r.mean += d;
            r.worst = edge(y, x) ? r.worst : std::max(r.worst, d);
            r.both++;
        }
    r.mean /= std::max(1L, r.both);
    return r;
}

// smooth hills of 100 .. 900 m over a field of cells, by the true position (east, north) in cells
double hills(double east, double north) { return 500 + 400 * std::sin(east / 150) * std::cos(north / 170); }

// ---- the area average against means computed cell by cell ----

// the area-weighted mean of the valid cells of a w x h raster under grid cell (gy, gx) of N x N
double area_mean(const std::vector<double>& v, int w, int h, int gy, int gx, double nodata)
{
    double x0 = (double)gx * w / N, x1 = (double)(gx + 1) * w / N;
    double y0 = (double)gy * h / N, y1 = (double)(gy + 1) * h / N;
    double sum = 0, weight = 0;
    for (int y = (int)std::floor(y0); y < (int)std::ceil(y1); y++)
        for (int x = (int)std::floor(x0); x < (int)std::ceil(x1); x++) {
            double c = v[(size_t)y * w + x];
            if (c == nodata)
                continue;
            double share = (std::min(y + 1.0, y1) - std::max((double)y, y0)) * (std::min(x + 1.0, x1) - std::max((double)x, x0));
            sum += share * c;
            weight += share;
        }
    return weight > 0 ? sum / weight : NAN;
}

TEST(AreaAverage, MatchesMeansComputedCellByCellWhereNodataSharesGridCellsWithData)
{
    // four or more whole cells to a grid cell (1028 = 4 x 257), and a shrink that cuts cells (1000 / 257)
    const double nodata = -32768;
    for (int side : {1028, 1000}) {
        SCOPED_TRACE(side);
        std::string root = fixture::temp_dir();
        fixture::Raster ras;
        ras.width = ras.height = side;
        ras.has_nodata = true;
        ras.nodata = nodata;
        ras.value = [&](int y, int x) {
            uint32_t h = sample::mix((uint32_t)(y * 7919 + x));
            return h % 4 == 0 ? nodata : (double)(h % 1000);
        };
        fixture::write_raster(root + "/in.tif", ras);
        int w = 0, h = 0;
        std::vector<double> cells = fixture::read_image(root + "/in.tif", 1, w, h);
        importer::Source info;
        importer::Grid got = ours(root + "/in.tif", info);
        ASSERT_EQ(got.cells.size(), (size_t)N * N);
        int wrong = 0;
        for (int gy = 0; gy < N; gy++)
            for (int gx = 0; gx < N; gx++) {
                double want = area_mean(cells, w, h, gy, gx, nodata), g = got.cells[(size_t)gy * N + gx];
                if (!(std::fabs(g - want) <= 1e-3) && wrong++ < 5)
                    ADD_FAILURE() << "grid cell (" << gy << ", " << gx << "): " << g << ", the mean is " << want;
            }
        EXPECT_EQ(wrong, 0);
        fixture::remove_tree(root);
    }
}

// ---- masks ----

// one way of marking the cells without data apart from their values
struct MaskCase {
    const char* name;
    decltype(fixture::Raster::mask) mask;
};

TEST_F(RasterTest, MaskedCellsWeighNothingAsNodataDoes)
{
    // an inland model, 300 .. 1000 m, whose corners beyond a circle hold zeros that a mask marks as no data
    const MaskCase cases[] = {{"an alpha band", fixture::Raster::ALPHA_BAND},
                              {"a mask inside the GeoTIFF", fixture::Raster::INTERNAL_MASK},
                              {"a mask beside it (.msk)", fixture::Raster::EXTERNAL_MASK}};
    const int S = 600;
    auto outside = [](int y, int x) { return std::hypot(x - 300, y - 300) > 290; };
    long masked = 0;
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
            masked += outside(y, x);
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = ras.height = S;
        ras.mask = c.mask;
        ras.masked = outside;
        ras.value = [&](int y, int x) { return outside(y, x) ? 0.0 : 300 + (double)(x + y) * 700 / (2 * S); };
        ImportResult r = import(write("inland.tif", ras));
        EXPECT_EQ(r.input.nodata_cells, masked);
        EXPECT_GE(r.input.lowest, 300) << "masked zeros taken as ground";
        EXPECT_FALSE(r.map.sea);
        std::string text = importer::summary(r);
        EXPECT_EQ(text.find("--sea-level 0"), std::string::npos) << text;
        EXPECT_NE(text.find(importer::grouped(masked) + " nodata cells"), std::string::npos) << text;
        // the corners are the lowest ground, the middle keeps the land's own heights
        EXPECT_EQ(r.heights[0], 6);
        EXPECT_GT(r.heights[(size_t)128 * N + 128], 100);
        fixture::remove_tree(root + "/inland.tif.msk");
        fixture::remove_tree(out);
    }
}

// ---- turned rasters against gdalwarp ----

// a raster placed by a turned geotransform or by GCPs only, and what the summary says of it
struct TurnCase {
    const char* name;
    bool gcps;
    const char* says;
};

TEST_F(RasterTest, WarpsTurnedRastersNorthUpAsGdalwarpDoes)
{
    const int S = 1200;
    const double d = 10, a = 30 * M_PI / 180, x0 = 400000, y0 = 5100000;
    const TurnCase cases[] = {
        {"rotated 30 degrees", false, "its grid is rotated in its coordinate system: warped north up"},
        {"stored south up, placed only by GCPs", true, "it is placed only by its 4 ground control points"},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Raster ras;
        ras.width = ras.height = S;
        ras.type = GDT_Float32;
        if (!c.gcps) {
            ras.crs = "EPSG:32632";
            double gt[6] = {x0, d * std::cos(a), d * std::sin(a), y0, d * std::sin(a), -d * std::cos(a)};
            std::copy(gt, gt + 6, ras.geotransform);
        }
        // the GCP raster's row 0 is its southern edge
        ras.value = [&](int row, int col) { return c.gcps ? hills(col, row) : hills(col, S - row); };
        std::string path = write("turned.tif", ras);
        if (c.gcps) {
            GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
            ASSERT_NE(ds, nullptr);
            GDAL_GCP g[4];
            GDALInitGCPs(4, g);
            const double corner[4][2] = {{0, 0}, {S, 0}, {0, S}, {S, S}};
            for (int k = 0; k < 4; k++) {
                g[k].dfGCPPixel = corner[k][0];
                g[k].dfGCPLine = corner[k][1];
                g[k].dfGCPX = x0 + corner[k][0] * d;
                g[k].dfGCPY = y0 - S * d + corner[k][1] * d;  // line grows to the north
            }
            OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
            OSRSetFromUserInput(srs, "EPSG:32632");
            ASSERT_EQ(GDALSetGCPs2(ds, 4, g, srs), CE_None);
            OSRDestroySpatialReference(srs);
            GDALDeinitGCPs(4, g);
            GDALClose(ds);
        }
        importer::Source info;
        importer::Grid got = ours(path, info);
        importer::Grid want = gdal_made(path, {"-of", "MEM", "-ts", "257", "257", "-r", "average", "-dstnodata", "-9999"},
                                        true);
        ASSERT_EQ(want.cells.size(), (size_t)N * N);
        ASSERT_EQ(got.cells.size(), (size_t)N * N);
        Agreement agree = agreement(got, want, 800.0 / 249);
        EXPECT_LT(agree.mean, 0.1) << "height steps, on average";
        EXPECT_LT(agree.worst, 0.5) << "height steps, at worst away from the edges";
        EXPECT_LT(agree.only_one, 4 * N) << "cells that only one of the two has data in, along the edges";
        // every edge row and column keeps its cells: a lost southern row is 257 cells, all at one edge
        for (int k = 0; k < N; k += N - 1) {
            SCOPED_TRACE(k == 0 ? "the northern row and the western column" : "the southern row and the eastern column");
            long row_got = 0, row_want = 0, col_got = 0, col_want = 0;
            for (int i = 0; i < N; i++) {
                row_got += !std::isnan(got.cells[(size_t)k * N + i]);
                row_want += !std::isnan(want.cells[(size_t)k * N + i]);
                col_got += !std::isnan(got.cells[(size_t)i * N + k]);
                col_want += !std::isnan(want.cells[(size_t)i * N + k]);
            }
            EXPECT_NEAR(row_got, row_want, 3);
            EXPECT_NEAR(col_got, col_want, 3);
        }
        // the file, not a warped view, in the input and elevation lines; georeferenced either way
        EXPECT_EQ(info.width, S);
        EXPECT_EQ(info.valid_cells, (long)S * S);
        EXPECT_EQ(info.nodata_cells, 0);
        EXPECT_TRUE(info.georeferenced);
        ImportResult r = import(path);
        std::string text = importer::summary(r);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("1,440,000 cells; 0 nodata cells"), std::string::npos) << text;
        fixture::remove_tree(out);
    }
}

// ---- overviews against gdal_translate ----

TEST_F(RasterTest, ReadsTheOverviewGdalWouldAndAgreesWithGdalTranslate)
{
    const int S = 3000;
    fixture::Raster ras;
    ras.width = ras.height = S;
    ras.type = GDT_Float32;
    ras.value = [](int y, int x) { return hills(x / 4.0, y / 4.0); };
    ras.creation_options = {"TILED=YES"};
    std::string path = write("overviews.tif", ras);
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    int levels[] = {2, 4, 8, 16};
    ASSERT_EQ(GDALBuildOverviews(ds, "AVERAGE", 4, levels, 0, nullptr, nullptr, nullptr), CE_None);
    GDALClose(ds);
    importer::Source info;
    importer::Grid got = ours(path, info);
    EXPECT_TRUE(info.overview);
    EXPECT_EQ(info.read_width, 375) << "the level GDAL reads for 3000 / 257: 8, the coarsest finer than 1.2 x 11.7";
    importer::Grid want = gdal_made(path, {"-of", "MEM", "-outsize", "257", "257", "-r", "average", "-ot", "Float32"},
                                    false);
    ASSERT_EQ(want.cells.size(), (size_t)N * N);
    ASSERT_EQ(got.cells.size(), (size_t)N * N);
    Agreement agree = agreement(got, want, 800.0 / 249);
    EXPECT_EQ(agree.only_one, 0);
    EXPECT_LT(agree.worst, 1) << "height steps";
    // the cells counted are the overview's, all valid
    EXPECT_EQ(info.valid_cells, 375L * 375);
    EXPECT_EQ(info.nodata_cells, 0);
    ImportResult r = import(path);
    EXPECT_NE(importer::summary(r).find("averaged down from its 375 x 375 overview"), std::string::npos)
        << importer::summary(r);
}

// a raster of width x height with overviews of every power of two up to 16, cells hills()
std::string with_overviews(fixture::ImportFolderTest& t, const char* name, int width, int height,
                           decltype(fixture::Raster::mask) mask = fixture::Raster::NO_MASK,
                           std::function<bool(int, int)> masked = nullptr)
{
    fixture::Raster ras;
    ras.width = width;
    ras.height = height;
    ras.type = GDT_Float32;
    ras.value = [](int y, int x) { return hills(x / 4.0, y / 4.0); };
    ras.creation_options = {"TILED=YES"};
    ras.mask = mask;
    ras.masked = masked;
    std::string path = t.write(name, ras);
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    int levels[] = {2, 4, 8, 16};
    EXPECT_EQ(GDALBuildOverviews(ds, "AVERAGE", 4, levels, 0, nullptr, nullptr, nullptr), CE_None);
    GDALClose(ds);
    return path;
}

// a raster's shape and the overview GDAL reads of it for the grid: the finer axis decides
struct OverviewCase {
    int width, height;
    int read_width, read_height;
};

TEST_F(RasterTest, ANonSquareRasterIsReadFromTheOverviewItsFinerAxisNeeds)
{
    // 4096 x 1024 to 257 x 257: 15.9 cells a grid cell across, 3.98 down; 3.98 x 1.2 allows a factor of 4
    const OverviewCase cases[] = {{4096, 1024, 1024, 256}, {1024, 4096, 256, 1024}, {4096, 4096, 256, 256}};
    for (const OverviewCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string path = with_overviews(*this, "long.tif", c.width, c.height);
        importer::Source info;
        ours(path, info);
        EXPECT_EQ(info.read_width, c.read_width);
        EXPECT_EQ(info.read_height, c.read_height);
        EXPECT_EQ(info.nodata_cells, 0) << "counted against the level read, not the full resolution";
    }
}

TEST_F(RasterTest, AnAlphaBandIsReadAtTheLevelOfTheCells)
{
    // the western half transparent: beside an overview's cells its alpha must be the overview's too
    const int S = 3000;
    std::string path = with_overviews(*this, "half.tif", S, S, fixture::Raster::ALPHA_BAND,
                                      [](int, int x) { return x < S / 2; });
    importer::Source info;
    importer::Grid g = ours(path, info);
    ASSERT_TRUE(info.overview);
    ASSERT_EQ(g.cells.size(), (size_t)N * N);
    long west_valid = 0, east_valid = 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            bool valid = !std::isnan(g.cells[(size_t)y * N + x]);
            west_valid += x < N / 2 - 1 && valid;
            east_valid += x > N / 2 + 1 && valid;
        }
    EXPECT_EQ(west_valid, 0) << "the transparent half read as ground";
    EXPECT_EQ(east_valid, (long)N * (N - N / 2 - 2));
    EXPECT_NEAR(info.nodata_cells, (long)info.read_width * info.read_height / 2, info.read_height);
}

// ---- GDAL's complaints ----

// what GDAL reports, in order, and the one reason we give for it
struct Said {
    std::vector<std::pair<CPLErr, const char*>> messages;
    const char* reason;
};

TEST(GdalReason, TheFailureThatStoppedTheReadOnOneLine)
{
    const Said cases[] = {
        {{{CE_Warning, "a side file is ignored"}, {CE_Failure, "cannot read block 3"}}, ": cannot read block 3"},
        {{{CE_Failure, "first line\nsecond line\n"}}, ": first line second line"},
        {{{CE_Warning, "only a warning"}}, ": only a warning"},
        {{}, ""},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(c.reason);
        importer::GdalMessages m;
        for (const auto& [level, text] : c.messages)
            CPLError(level, CPLE_AppDefined, "%s", text);
        EXPECT_EQ(importer::gdal_reason(m), c.reason);
    }
}

TEST_F(RasterTest, CellsReadWithOnlyAWarningAreRefused)
{
    // a JPEG cut short: libjpeg warns of the premature end and hands back grey cells
    fixture::Raster ras;
    ras.width = ras.height = 600;
    ras.type = GDT_Byte;
    ras.value = [](int y, int x) { return (x * 7 + y * 3) % 256; };
    std::string path = write("cut.jpg", ras, "JPEG");
    std::vector<uint8_t> bytes = fixture::read_bytes(path);
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(bytes.size() / 2);
    fixture::write_bytes(path, bytes);
    std::vector<importer::Grid> grids;
    importer::Source info;
    std::string error;
    EXPECT_FALSE(importer::read_raster(path, 1, N, importer::ReadOptions(), grids, info, error));
    EXPECT_NE(error.find("cannot read its cells"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// ---- any name GDAL takes ----

// one way of handing GDAL a file, and what the input is then called
struct NameCase {
    const char* name;
    std::function<std::string(const std::string& plain, const std::string& root)> make;  // the name to import
};

TEST_F(RasterTest, OpensAnyNameGdalTakes)
{
    fixture::Raster ras;
    ras.width = ras.height = 1201;
    ras.crs = "EPSG:4326";
    double gt[6] = {8 - 0.5 / 1200, 1.0 / 1200, 0, 47 + 0.5 / 1200, 0, -1.0 / 1200};
    std::copy(gt, gt + 6, ras.geotransform);
    ras.value = [](int y, int x) { return hills(x, y); };
    std::string plain = write("N46E008.hgt", ras, "SRTMHGT");
    std::vector<uint8_t> want = import(plain).heights;
    const NameCase cases[] = {
        {"inside a zip", [](const std::string& p, const std::string& r) {
             std::string name = "/vsizip/" + r + "/tile.zip/N46E008.hgt";
             EXPECT_EQ(CPLCopyFile(name.c_str(), p.c_str()), 0);
             return name;
         }},
        {"gzipped", [](const std::string& p, const std::string& r) {
             std::string name = "/vsigzip/" + r + "/N46E008.hgt.gz";
             EXPECT_EQ(CPLCopyFile(name.c_str(), p.c_str()), 0);
             return name;
         }},
        {"a netCDF variable", [](const std::string& p, const std::string& r) {
             GDALDriverH nc = GDALGetDriverByName("netCDF");
             if (!nc)
                 return std::string();
             GDALDatasetH src = GDALOpen(p.c_str(), GA_ReadOnly);
             GDALClose(GDALCreateCopy(nc, (r + "/tile.nc").c_str(), src, FALSE, nullptr, nullptr, nullptr));
             GDALClose(src);
             return "NETCDF:" + r + "/tile.nc:Band1";
         }},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.make(plain, root);
        if (name.empty())
            continue;  // no such driver here
        fixture::remove_tree(out);
        ImportResult r = import(name);
        EXPECT_EQ(r.heights, want);
        EXPECT_EQ(r.input.path, name);
    }
}

// the cells of g along row y
std::vector<float> row_of(const importer::Grid& g, int y)
{
    return std::vector<float>(g.cells.begin() + (long)y * g.width, g.cells.begin() + (long)(y + 1) * g.width);
}

importer::Grid make_grid(int w, int h, const std::function<float(int y, int x)>& v)
{
    importer::Grid g;
    g.width = w;
    g.height = h;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            g.cells.push_back(v(y, x));
    return g;
}

TEST(Resample, EnlargesSmoothlyWithoutBlocks)
{
    importer::Grid out, in = make_grid(5, 5, [](int, int x) { return (float)x * 10; });
    std::string error;
    ASSERT_TRUE(importer::resample(in, N, N, out, error)) << error;
    std::vector<float> row = row_of(out, 128);
    std::set<float> distinct(row.begin(), row.end());
    EXPECT_GT(distinct.size(), 150u) << "nearest neighbour would give 5 levels";
    for (int x = 1; x < N; x++) {
        EXPECT_GE(row[(size_t)x], row[(size_t)x - 1]);
        EXPECT_LE(row[(size_t)x] - row[(size_t)x - 1], 0.25f) << "a step at " << x;
    }
    EXPECT_EQ(row.front(), 0);
    EXPECT_EQ(row.back(), 40);
    EXPECT_EQ(row_of(out, 0), row_of(out, 256));
}

TEST(Resample, AveragesWhenItShrinks)
{
    // a checkerboard averages to its mean; picking cells would give 0 or 100
    for (int side : {1028, 1000}) {
        SCOPED_TRACE(side);
        importer::Grid out, in = make_grid(side, side, [](int y, int x) { return (float)((x + y) % 2) * 100; });
        std::string error;
        ASSERT_TRUE(importer::resample(in, N, N, out, error)) << error;
        float lo = 1e9f, hi = -1e9f;
        for (float v : out.cells) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, 40);
        EXPECT_LE(hi, 60);
    }
}

TEST(Resample, AveragesTheShrinkingAxisAndInterpolatesTheGrowingOne)
{
    // 1028 columns alternating 0 / 100, 5 rows climbing by 10
    importer::Grid out, in = make_grid(1028, 5, [](int y, int x) { return (float)(x % 2) * 100 + (float)y * 10; });
    std::string error;
    ASSERT_TRUE(importer::resample(in, N, N, out, error)) << error;
    std::set<float> levels;
    for (int y = 0; y < N; y++) {
        std::vector<float> row = row_of(out, y);
        auto [lo, hi] = std::minmax_element(row.begin(), row.end());
        EXPECT_LE(*hi - *lo, 0.01f) << "row " << y << " still shows the alternation";
        EXPECT_NEAR(row[0], 50 + 40.0f * std::clamp((y + 0.5f) * 5 / N - 0.5f, 0.0f, 4.0f) / 4, 0.05f);
        levels.insert(row[0]);
    }
    EXPECT_GT(levels.size(), 150u);
}

}  // namespace
