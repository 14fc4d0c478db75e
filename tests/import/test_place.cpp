// SPDX-License-Identifier: MIT
// test_place.cpp -- --center against tiles in the real names and layout on a local server: seams, antimeridian, sea, failures, requests, the cache, the command line.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/core/heights_file.h"
#include "importer/core/palette.h"
#include "importer/core/place_file.h"
#include "importer/gdal/cache.h"
#include "importer/gdal/cover.h"
#include "importer/gdal/georef.h"
#include "importer/gdal/import.h"
#include "importer/gdal/network.h"
#include "importer/gdal/place.h"
#include "importer/core/placement.h"
#include "importer/core/sources.h"
#include "importer/core/text.h"
#include "importer/cli/summary.h"
#include "tests/import/fixtures.h"
#include "tests/import/place_fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using importer::Grid;
using importer::ImportOptions;
using importer::ImportResult;
using importer::PlaceCut;
using importer::Source;
using place_fixture::CELLS;
using place_fixture::TileServer;
using place_fixture::truth;

namespace {

constexpr int N = importer::GRID_SIDE;
constexpr double TRUTH_TOLERANCE = 4;  // metres: interpolating the 300 m fixture cells of a smooth truth

// the tiles every case reads, written once
std::string g_tiles;

// every tile of the cases below, in the real names, and one continuous raster of the truth beside them
struct PlaceEnvironment : ::testing::Environment {
    void SetUp() override
    {
        g_tiles = fixture::temp_dir();
        std::string root = g_tiles + "/glo30";
        place_fixture::write_degree_tiles(root, "10", 45, 48, 6, 9);       // the Alps, 4 x 4 tiles
        place_fixture::write_degree_tiles(root, "10", -18, -17, 179, 179);  // west of the antimeridian
        place_fixture::write_degree_tiles(root, "10", -18, -17, -180, -180);  // and east of it
        place_fixture::write_degree_tiles(root, "10", 59, 60, 9, 10);       // where the tiles narrow at 60 N
        place_fixture::write_degree_tiles(root, "10", 0, 0, 10, 10);        // just north of the equator
        place_fixture::write_truth_raster(g_tiles + "/truth.tif", 46, 47, 7, 8);
        place_fixture::write_pyramid_tiles(g_tiles + "/terrarium", 11, 46.3, 46.8, 7.6, 8.4);
        place_fixture::write_pyramid_tiles(g_tiles + "/terrarium", 11, -17.2, -16.7, 179.7, 180.3);
        place_fixture::write_pyramid_tiles(g_tiles + "/terrarium", 15, 46.53, 46.57, 7.95, 8.01);  // a 1 km square
        place_fixture::write_pyramid_tiles(g_tiles + "/terrarium", 0, -85, 85, -180, 179);         // the known tile
        // the land cover of 45..48 N, 6..9 E, where the height ramp would colour it the other way round:
        // snow on the low floors, forest on the high ground, and no class east of 8.06 E
        place_fixture::write_cover_tile(g_tiles + "/worldcover", 45, 6, 1800, [](double lat, double lon) {
            return lon > 8.06 ? 0 : truth(lat, lon) < 300 ? 70 : 10;
        });
        // either side of the antimeridian: forest west of it, snow east of it
        for (int lon : {177, -180})
            place_fixture::write_cover_tile(g_tiles + "/worldcover", -18, lon, 360,
                                            [](double, double lon) { return lon > 0 ? 10 : 70; });
    }
    void TearDown() override { fixture::remove_tree(g_tiles); }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new PlaceEnvironment);

// a folder per test with its own cache, and a server of the tiles
struct PlaceTest : fixture::ImportFolderTest {
    TileServer server;
    std::string cache = root + "/cache";

    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        VSICurlClearCache();  // each test's reads reach its own server
    }

    // serve the tiles of source name (glo30, terrarium) with the server's extra arguments
    void serve(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(server.start(g_tiles, root, extra)) << "the tile server did not start";
    }

    // what --center lat,lon --size size --source name=the server asks for
    importer::PlaceRequest ask(double lat, double lon, double size, const char* name = "glo30")
    {
        importer::PlaceRequest p;
        p.wanted = true;
        p.lat = lat;
        p.lon = lon;
        p.size = size;
        p.source = name;
        p.base_url = server.url() + name + "/";
        return p;
    }

    // the cut in metres; the test fails when it does not succeed
    Grid cut(const importer::PlaceRequest& p, PlaceCut& how)
    {
        Grid g;
        Source info;
        std::string error;
        EXPECT_TRUE(importer::cut_place(p, importer::Report(), g, info, how, error)) << error;
        return g;
    }

    // the whole import of a place into out
    bool import_place(const importer::PlaceRequest& p, ImportResult& r, std::string& error,
                      ImportOptions o = ImportOptions())
    {
        o.place = p;
        o.dir = out;
        return importer::import_terrain(o, r, error);
    }
};

// the square a request names
place::Square square_of(const importer::PlaceRequest& p)
{
    place::Square s;
    s.centre = {p.lat, p.lon};
    s.size = p.size;
    return s;
}

// the largest difference between the cut and the truth at each vertex's point
double worst_against_truth(const Grid& g, const place::Square& s)
{
    double worst = 0;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            place::LatLon p = place::vertex_position(s, r, c);
            worst = std::max(worst, std::fabs(g.cells[(size_t)r * N + c] - truth(p.lat, p.lon)));
        }
    return worst;
}

// GDAL's warp of one continuous raster onto the square's vertices, the reference for a cut of tiles
Grid warp_of_truth(const place::Square& s, const std::string& resampling)
{
    char srs[200];
    snprintf(srs, sizeof srs, "+proj=aeqd +lat_0=%.10f +lon_0=%.10f +datum=WGS84 +units=m", s.centre.lat, s.centre.lon);
    std::string half = std::to_string(place::spacing(s) * N / 2), minus = "-" + half;
    const char* argv[] = {"-of", "MEM", "-t_srs", srs, "-te", minus.c_str(), minus.c_str(), half.c_str(), half.c_str(),
                          "-ts", "257", "257", "-r", resampling.c_str(), "-et", "0", nullptr};
    GDALWarpAppOptions* o = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
    GDALDatasetH in = GDALOpen((g_tiles + "/truth.tif").c_str(), GA_ReadOnly);
    GDALDatasetH w = GDALWarp("", nullptr, 1, &in, o, nullptr);
    GDALWarpAppOptionsFree(o);
    Grid g;
    g.width = g.height = N;
    g.cells.resize((size_t)N * N);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(w, 1), GF_Read, 0, 0, N, N, g.cells.data(), N, N, GDT_Float32, 0, 0),
              CE_None);
    GDALClose(w);
    GDALClose(in);
    return g;
}

// ---- which point each vertex samples, and the tiles' names ---------------------------------------------

// the vertices' points, projected by PROJ into the centre's azimuthal equidistant plane, land on the grid
TEST(Placement, VerticesLieOnTheCentresAzimuthalEquidistantGridAsProjPutsIt)
{
    struct Case {
        double lat, lon, size;
    } cases[] = {{46.55, 7.98, 20000}, {-16.95, 179.97, 20000}, {0, 0, 500000}, {-70, -60, 500000}, {84, 30, 100000}};
    for (const Case& k : cases) {
        place::Square s;
        s.centre = {k.lat, k.lon};
        s.size = k.size;
        OGRSpatialReferenceH geo = OSRNewSpatialReference(nullptr), plane = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(geo, "EPSG:4326");
        OSRSetAxisMappingStrategy(geo, OAMS_TRADITIONAL_GIS_ORDER);
        char def[200];
        snprintf(def, sizeof def, "+proj=aeqd +lat_0=%.10f +lon_0=%.10f +datum=WGS84 +units=m", k.lat, k.lon);
        OSRSetFromUserInput(plane, def);
        OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(geo, plane);
        for (int r = 0; r < N; r += 32)
            for (int c = 0; c < N; c += 32) {
                place::LatLon p = place::vertex_position(s, r, c);
                double x = p.lon, y = p.lat, wx, wy;
                ASSERT_TRUE(OCTTransform(t, 1, &x, &y, nullptr));
                place::vertex_plane(s, r, c, wx, wy);
                EXPECT_NEAR(x, wx, 1e-3) << k.lat << "," << k.lon << " vertex " << r << "," << c;
                EXPECT_NEAR(y, wy, 1e-3) << k.lat << "," << k.lon << " vertex " << r << "," << c;
            }
        OCTDestroyCoordinateTransformation(t);
        OSRDestroySpatialReference(geo);
        OSRDestroySpatialReference(plane);
    }
    place::Square s;
    s.centre = {46.55, 7.98};
    EXPECT_DOUBLE_EQ(place::vertex_position(s, 128, 128).lat, 46.55);  // the middle vertex is the centre
    EXPECT_GT(place::vertex_position(s, 0, 128).lat, 46.55);          // row 0 is north
    EXPECT_LT(place::vertex_position(s, 128, 0).lon, 7.98);           // column 0 is west
}

// the zoom is the coarsest whose pixel is no wider than the spacing, within 0 .. 15
TEST(Placement, PyramidZoomIsTheCoarsestFineEnoughForTheSpacing)
{
    struct Case {
        double lat, size;
        int zoom;
    } cases[] = {{46.55, 20000, 11}, {46.55, 5000, 13}, {46.55, 100000, 9}, {0, 1000, 15}, {80, 500000, 4}, {0, 500000, 7}};
    for (const Case& k : cases) {
        int z = place::pyramid_zoom(k.lat, k.size);
        EXPECT_EQ(z, k.zoom) << k.lat << " " << k.size;
        if (z < place::MAX_ZOOM) {
            EXPECT_LE(place::pyramid_pixel_metres(k.lat, z), k.size / 256);
            EXPECT_GT(place::pyramid_pixel_metres(k.lat, z - 1), k.size / 256);
        }
    }
}

// tiles in the real names; across the antimeridian the western ones are placed 360 degrees east
TEST(Placement, TilesAreNamedByTheirSouthWestDegreeAndWrapAtTheAntimeridian)
{
    EXPECT_EQ(place::degree_tile_path(*place::find_source("glo30"), 46, 7),
              "Copernicus_DSM_COG_10_N46_00_E007_00_DEM/Copernicus_DSM_COG_10_N46_00_E007_00_DEM.tif");
    EXPECT_EQ(place::degree_tile_path(*place::find_source("glo90"), -12, -123),
              "Copernicus_DSM_COG_30_S12_00_W123_00_DEM/Copernicus_DSM_COG_30_S12_00_W123_00_DEM.tif");
    EXPECT_EQ(place::pyramid_tile_path(11, 1069, 727), "11/1069/727.png");

    place::Square s;
    s.centre = {-16.95, 179.97};
    std::vector<place::DegreeTile> tiles = place::degree_tiles(place::tiles_extent(s));
    ASSERT_EQ(tiles.size(), 4u);
    for (const place::DegreeTile& t : tiles) {
        EXPECT_TRUE(t.name_lon == 179 || t.name_lon == -180) << t.name_lon;
        EXPECT_EQ(t.lon, t.name_lon == 179 ? 179 : 180);
        EXPECT_EQ(t.shift, t.lon - t.name_lon);
    }
    std::vector<place::PyramidTile> p = place::pyramid_tiles(place::tiles_extent(s), 8);
    int last = (1 << 8) - 1;
    bool both = false;
    for (const place::PyramidTile& t : p)
        both |= t.name_x == 0 && t.x == last + 1;
    EXPECT_TRUE(both) << "the pyramid's first column follows its last across the antimeridian";
}

// ---- cuts against the truth ---------------------------------------------------------------------------

// A cut of tiles equals GDAL's warp of one continuous raster of the same
// cells: no seam error where tiles meet, averaged or interpolated.
TEST_F(PlaceTest, CutOfTilesEqualsTheWarpOfOneContinuousRaster)
{
    serve();
    struct Case {
        const char* what;
        double lat, lon, size;
        const char* resampling;
        double tolerance;  // against the truth: averaging smooths it, over cells of 300 m
    } cases[] = {{"inside one tile", 46.5, 7.5, 20000, "bilinear", TRUTH_TOLERANCE},
                 {"across the seams of four tiles", 47.0, 8.0, 20000, "bilinear", TRUTH_TOLERANCE},
                 {"averaged across the seams", 47.0, 8.0, 100000, "average", 3 * TRUTH_TOLERANCE}};
    for (const Case& k : cases) {
        PlaceCut how;
        importer::PlaceRequest p = ask(k.lat, k.lon, k.size);
        p.use_cache = false;
        Grid g = cut(p, how);
        ASSERT_EQ(g.cells.size(), (size_t)N * N) << k.what;
        EXPECT_EQ(how.resampling, k.resampling) << k.what;
        Grid ref = warp_of_truth(square_of(p), k.resampling);
        double worst = 0;
        for (size_t i = 0; i < g.cells.size(); i++)
            worst = std::max(worst, (double)std::fabs(g.cells[i] - ref.cells[i]));
        EXPECT_LT(worst, 0.01) << k.what << ": the cut differs from the continuous raster's by " << worst << " m";
        EXPECT_LT(worst_against_truth(g, square_of(p)), k.tolerance) << k.what;
    }
}

// where no single raster holds the tiles' grid, each vertex holds the truth at its point
TEST_F(PlaceTest, CutHoldsTheTruthAcrossTheAntimeridianAndWhereTilesNarrow)
{
    serve();
    struct Case {
        const char* what;
        double lat, lon;
        const char* source;
        int tiles;
    } cases[] = {{"centre west of the antimeridian", -16.95, 179.97, "glo30", 4},
                 {"centre east of it", -16.95, -179.97, "glo30", 4},
                 {"the pyramid across it", -16.95, 179.97, "terrarium", 4},
                 {"the pyramid across it, centre east of it", -16.95, -179.97, "terrarium", 4},
                 {"across 60 N, where tiles go from 360 to 240 columns", 60.0, 10.0, "glo30", 4}};
    for (const Case& k : cases) {
        PlaceCut how;
        importer::PlaceRequest p = ask(k.lat, k.lon, 20000, k.source);
        Grid g = cut(p, how);
        ASSERT_EQ(g.cells.size(), (size_t)N * N) << k.what;
        EXPECT_EQ(how.tiles, k.tiles) << k.what;
        EXPECT_EQ(how.missing, 0) << k.what;
        EXPECT_LT(worst_against_truth(g, square_of(p)), TRUTH_TOLERANCE) << k.what;
    }
}

// a square much larger than the tiles' cells reads their overviews, and still holds the truth
TEST_F(PlaceTest, LargeSquareReadsTheTilesOverviews)
{
    serve();
    PlaceCut how;
    importer::PlaceRequest p = ask(47.0, 8.0, 200000);
    Grid g = cut(p, how);
    ASSERT_EQ(g.cells.size(), (size_t)N * N);
    EXPECT_EQ(how.reduction, 2) << "780 m apart, over cells of 309 m and overviews of 618 m";
    EXPECT_EQ(how.resampling, "average");
    long long whole = 0;
    for (int lat = 45; lat <= 48; lat++)
        for (int lon = 6; lon <= 9; lon++) {
            struct stat st;
            ASSERT_EQ(stat((g_tiles + "/glo30/" + place_fixture::degree_tile_name("10", lat, lon)).c_str(), &st), 0);
            whole += st.st_size;
        }
    EXPECT_LT(how.bytes, whole / 2) << "the overviews are a quarter of the cells";
    EXPECT_LT(worst_against_truth(g, square_of(p)), 6 * TRUTH_TOLERANCE) << "averaged over 1.2 km";
}

// the pyramid's colours decode to metres before resampling, and its cut agrees with the degree tiles'
TEST_F(PlaceTest, PyramidCutAgreesWithTheDegreeTilesWithinAHeightStep)
{
    serve();
    PlaceCut pyramid_how, degree_how;
    importer::PlaceRequest p = ask(46.55, 7.98, 20000, "terrarium");
    Grid pyramid = cut(p, pyramid_how);
    Grid degree = cut(ask(46.55, 7.98, 20000), degree_how);
    ASSERT_EQ(pyramid.cells.size(), (size_t)N * N);
    EXPECT_EQ(pyramid_how.zoom, 11);
    EXPECT_EQ(pyramid_how.resampling, "average");
    EXPECT_GE(pyramid_how.tiles, 4);
    EXPECT_LE(pyramid_how.tiles, 9);
    EXPECT_LT(worst_against_truth(pyramid, square_of(p)), TRUTH_TOLERANCE);
    // one height step of this place, sea level 0 as for these sources
    double top = *std::max_element(degree.cells.begin(), degree.cells.end());
    double step = top / (importer::LAND_TOP - importer::LAND_BOTTOM);
    double worst = 0;
    for (size_t i = 0; i < degree.cells.size(); i++)
        worst = std::max(worst, (double)std::fabs(pyramid.cells[i] - degree.cells[i]));
    EXPECT_LT(worst, 2 * step) << "one height step is " << step << " m";
}

// a tile the server does not have is open sea at 0 m; the tiles round it keep their heights
TEST_F(PlaceTest, MissingTileIsOpenSea)
{
    std::string gone = "/glo30/" + place_fixture::degree_tile_name("10", 47, 8);
    serve({"--answer", "404:" + gone});
    PlaceCut how;
    importer::PlaceRequest p = ask(47.0, 8.0, 20000);
    Grid g = cut(p, how);
    ASSERT_EQ(g.cells.size(), (size_t)N * N);
    EXPECT_EQ(how.tiles, 4);
    EXPECT_EQ(how.missing, 1);
    double margin = 3.0 / CELLS;  // the resampling reaches a cell or two across the tile's edge
    int sea = 0, land = 0;
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            place::LatLon at = place::vertex_position(square_of(p), r, c);
            float v = g.cells[(size_t)r * N + c];
            if (at.lat > 47 + margin && at.lon > 8 + margin) {
                EXPECT_EQ(v, 0.0f) << "vertex " << r << "," << c << " lies in the missing tile";
                sea++;
            } else if (at.lat < 47 - margin || at.lon < 8 - margin) {
                EXPECT_NEAR(v, truth(at.lat, at.lon), TRUTH_TOLERANCE) << "vertex " << r << "," << c;
                land++;
            }
        }
    EXPECT_GT(sea, 10000);
    EXPECT_GT(land, 30000);
}

// a refused tile or no server at all: one line naming the URL and the reason, exit 1, the folder as it was
TEST_F(PlaceTest, FetchFailureNamesTheUrlAndLeavesTheFolderUnchanged)
{
    std::string tile = place_fixture::degree_tile_name("10", 46, 7);
    serve({"--answer", "403:/glo30/" + tile});
    int refused = place_fixture::refused_port();
    struct Case {
        const char* what;
        std::string base;
        const char* reason;
    } cases[] = {{"403", server.url() + "glo30/", "403"},
                 {"refused", "http://127.0.0.1:" + std::to_string(refused) + "/glo30/", "refused the connection"}};
    for (const Case& k : cases) {
        mkdir(out.c_str(), 0777);
        fixture::write_bytes(out + "/heightmap.bmp", {1, 2, 3});
        auto before = fixture::snapshot(out);
        importer::PlaceRequest p = ask(46.5, 7.5, 20000);
        p.base_url = k.base;
        ImportResult r;
        std::string error;
        EXPECT_FALSE(import_place(p, r, error)) << k.what;
        EXPECT_NE(error.find(k.base + tile), std::string::npos) << k.what << ": " << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << k.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_EQ(fixture::snapshot(out), before) << k.what << ": the folder changed";
        struct stat st;
        EXPECT_NE(stat(cache.c_str(), &st), 0) << k.what << ": a failed cut was kept";
    }
}

// the environment's GDAL settings for one test (the user's settings win over ours), restored after it
struct ScopedEnv {
    std::vector<std::string> names;
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars)
    {
        for (const auto& v : vars) {
            setenv(v.first, v.second, 1);
            names.push_back(v.first);
        }
    }
    ~ScopedEnv()
    {
        for (const std::string& n : names)
            unsetenv(n.c_str());
    }
};

// how often needle occurs in text
int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

// Every way a server or a network fails a tile: one line naming the tile's
// URL once and what went wrong in words (GDAL's own among them, never its
// retry notice), within a bounded time, the folder and the cache as they were.
TEST_F(PlaceTest, EachNetworkFailureIsOneLineWithItsReason)
{
    // a stall of 2 s in place of 30, and short retry delays, through the user's settings, which win over ours
    ScopedEnv env({{"GDAL_HTTP_LOW_SPEED_TIME", "2"}, {"GDAL_HTTP_RETRY_DELAY", "0.1"}});
    std::string tile = "/glo30/" + place_fixture::degree_tile_name("10", 46, 7);
    std::string png = "/terrarium/11/1069/724.png";  // one of the 1068..1070 x 723..724 under 46.55 N, 7.98 E
    struct Case {
        const char* what;
        std::vector<std::string> faults;  // the server's arguments
        std::string scheme_or_port;       // "https", "refused" or "" for the server as it is
        const char* source;
        std::string bad;                  // the path at fault
        std::vector<std::string> words;   // in the line; "HOST" is the server's host and port
    } cases[] = {
        {"HEAD refused", {"--answer", "403:" + tile}, "", "glo30", tile, {"HOST answered HTTP 403 (Forbidden)"}},
        {"GET refused", {"--fault", "get403:" + tile}, "", "glo30", tile, {"HOST answered HTTP 403 (Forbidden)"}},
        {"server error", {"--fault", "get500:" + tile}, "", "glo30", tile,
         {"HOST answered HTTP 500 (Internal Server Error), 4 tries"}},
        {"busy server", {"--fault", "get503:" + png}, "", "terrarium", png,
         {"HOST answered HTTP 503 (Service Unavailable), 4 tries"}},
        {"HTML page", {"--fault", "html:" + tile}, "", "glo30", tile,
         {"is not a GeoTIFF", "not recognized as a supported file format"}},
        {"HTML tile", {"--fault", "html:" + png}, "", "terrarium", png, {"is not a PNG"}},
        {"reset", {"--fault", "reset:" + tile}, "", "glo30", tile, {"HOST reset the connection", "reset by peer"}},
        {"cut short", {"--fault", "short:" + tile}, "", "glo30", tile, {"the answer from HOST was cut short"}},
        {"cut short tile", {"--fault", "short:" + png}, "", "terrarium", png, {"the answer from HOST was cut short"}},
        {"stall", {"--fault", "stall:" + tile}, "", "glo30", tile, {"timed out: no byte from HOST for 2 s"}},
        {"never answers", {"--fault", "silent:/*"}, "", "glo30", tile, {"timed out: no byte from HOST for 2 s"}},
        {"refused", {}, "refused", "glo30", tile, {"HOST refused the connection"}},
        {"TLS", {}, "https", "glo30", tile, {"the secure (TLS) connection to HOST failed"}},
    };
    for (const Case& k : cases) {
        TileServer faulty;
        ASSERT_TRUE(faulty.start(g_tiles, root, k.faults)) << k.what;
        VSICurlClearCache();
        std::string host = "127.0.0.1:" + std::to_string(k.scheme_or_port == "refused" ? place_fixture::refused_port()
                                                                                        : faulty.port);
        std::string base = (k.scheme_or_port == "https" ? "https://" : "http://") + host + "/" + k.source + "/";
        mkdir(out.c_str(), 0777);
        fixture::write_bytes(out + "/heightmap.bmp", {1, 2, 3});
        auto before = fixture::snapshot(out);
        importer::PlaceRequest p = ask(46.55, 7.98, 20000, k.source);
        p.lat = std::string(k.source) == "glo30" ? 46.5 : 46.55;  // glo30: the one tile N46 E007
        p.lon = std::string(k.source) == "glo30" ? 7.5 : 7.98;
        p.base_url = base;
        ImportResult r;
        std::string error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(import_place(p, r, error)) << k.what;
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string url = base + k.bad.substr(std::string(k.source).size() + 2);
        EXPECT_EQ(error.rfind(url + ": ", 0), 0u) << k.what << ": the line starts with the tile's URL: " << error;
        EXPECT_EQ(occurrences(error, url), 1) << k.what << ": the URL once: " << error;
        for (std::string w : k.words) {
            if (w.find("HOST") != std::string::npos)
                w.replace(w.find("HOST"), 4, host);
            EXPECT_NE(error.find(w), std::string::npos) << k.what << ": no \"" << w << "\" in " << error;
        }
        EXPECT_EQ(error.find("Retrying"), std::string::npos) << k.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << k.what << ": one line: " << error;
        EXPECT_LT(took, 30) << k.what << ": a stall of 2 s, a few quick retries";
        EXPECT_EQ(fixture::snapshot(out), before) << k.what << ": the folder changed";
        struct stat st;
        EXPECT_NE(stat(cache.c_str(), &st), 0) << k.what << ": a failed cut was kept";
    }
}

// A raster given by its URL is read with the same settings: a server that
// never answers, or fails, is one line with the URL once and the reason.
TEST_F(PlaceTest, RasterByUrlFailsAsATileDoes)
{
    ScopedEnv env({{"GDAL_HTTP_LOW_SPEED_TIME", "2"}, {"GDAL_HTTP_RETRY_DELAY", "0.1"}});
    std::string tile = "/glo30/" + place_fixture::degree_tile_name("10", 46, 7);
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        const char* words;  // after "URL: "
    } cases[] = {
        {"never answers", {"--fault", "silent:/*"}, "timed out: no byte from HOST for 2 s"},
        {"server error", {"--fault", "get502:" + tile}, "HOST answered HTTP 502 (Bad Gateway), 4 tries"},
    };
    for (const Case& k : cases) {
        TileServer faulty;
        ASSERT_TRUE(faulty.start(g_tiles, root, k.faults)) << k.what;
        VSICurlClearCache();
        std::string host = "127.0.0.1:" + std::to_string(faulty.port), url = "http://" + host + tile;
        ImportOptions o;
        o.input = url;
        o.dir = out;
        ImportResult r;
        std::string error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(importer::import_terrain(o, r, error)) << k.what;
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string words = k.words;
        words.replace(words.find("HOST"), 4, host);
        EXPECT_EQ(error.rfind(url + ": " + words, 0), 0u) << k.what << ": " << error;
        EXPECT_EQ(occurrences(error, url), 1) << k.what << ": " << error;
        EXPECT_LT(took, 30) << k.what;
        struct stat st;
        EXPECT_NE(stat((out + "/heightmap.bmp").c_str(), &st), 0) << k.what << ": a failed import wrote the folder";
    }
}

// A base where no tile under the square is found: a wrong address (a typo,
// a template other than the one taken) is refused in one line with the
// folder unchanged, where a source that is there makes the square open sea, said so.
TEST_F(PlaceTest, WrongBaseIsRefusedWhereTheRealOneGivesOpenSea)
{
    serve();
    struct Case {
        const char* what;
        const char* source;
        double lat, lon;
        std::string base;
        const char* problem;  // nullptr: open sea
    } cases[] = {
        {"typo", "glo30", 46.5, 7.5, server.url() + "glo3O/", "a typo, or not a copy of this source"},
        {"other template", "terrarium", 46.55, 7.98, server.url() + "terrarium/{z}/{y}/{x}.png/",
         "a template where the base of the tiles is wanted"},
        {"open sea", "glo30", 40.5, -30.5, server.url() + "glo30/", nullptr},
        {"open sea of the pyramid", "terrarium", 40.5, -30.5, server.url() + "terrarium/", nullptr},
        {"empty folder", "glo30", 40.5, -30.5, root + "/empty/", "a typo, or not a copy of this source"},
        {"a folder of a few tiles", "glo30", 40.5, -30.5, root + "/copy/", nullptr},  // a local copy of elsewhere
    };
    mkdir((root + "/empty").c_str(), 0777);
    place_fixture::write_degree_tile(root + "/copy", "10", 0, 10);
    for (const Case& k : cases) {
        mkdir(out.c_str(), 0777);
        fixture::write_bytes(out + "/heightmap.bmp", {1, 2, 3});
        auto before = fixture::snapshot(out);
        importer::PlaceRequest p = ask(k.lat, k.lon, 20000, k.source);
        p.base_url = k.base;
        ImportResult r;
        std::string error;
        bool ok = import_place(p, r, error);
        if (k.problem) {
            EXPECT_FALSE(ok) << k.what;
            EXPECT_EQ(error.rfind("none of the tiles under the square is at " + k.base, 0), 0u) << k.what << ": " << error;
            EXPECT_NE(error.find(k.problem), std::string::npos) << k.what << ": " << error;
            EXPECT_EQ(fixture::snapshot(out), before) << k.what << ": the folder changed";
            continue;
        }
        ASSERT_TRUE(ok) << k.what << ": " << error;
        EXPECT_EQ(r.cut.missing, r.cut.tiles) << k.what;
        EXPECT_EQ(r.input.highest, 0) << k.what;
        std::string text = importer::summary(r);
        EXPECT_NE(text.find("the square is open sea (the source is there"), std::string::npos) << k.what << text;
    }
}

// A place just north of the equator is cut from the N00 tiles (not S00),
// the land they hold; the look-ups are only of the tiles the cut reads,
// made a few at a time.
TEST_F(PlaceTest, LookUpsAreOfTheTilesTheCutNeedsMadeAFewAtATime)
{
    serve({"--delay", "0.3"});
    PlaceCut how;
    importer::PlaceRequest p = ask(0.5, 10.5, 20000);
    Grid g = cut(p, how);
    EXPECT_EQ(how.missing, 0) << "the tile north of the equator is N00";
    ASSERT_EQ(g.cells.size(), (size_t)N * N);
    EXPECT_LT(worst_against_truth(g, square_of(p)), TRUTH_TOLERANCE);

    // a 1 km square of the pyramid at zoom 15 (tiles 840 m across) lies on 2 x 2 tiles here, and those alone
    // are looked up, not those of a kilometre round it; the cut is still the truth
    importer::PlaceRequest small = ask(46.55, 7.98, 1000, "terrarium");
    small.use_cache = false;
    size_t before = server.requests().size();
    Grid fine = cut(small, how);
    EXPECT_EQ(how.zoom, 15);
    EXPECT_EQ(how.tiles, 4);
    EXPECT_EQ(how.missing, 0);
    std::vector<std::string> log = server.requests();
    long heads = std::count_if(log.begin() + (long)before, log.end(),
                               [](const std::string& line) { return line.rfind("HEAD\t", 0) == 0; });
    EXPECT_EQ(heads, 4) << "a look-up of each tile the cut reads, and no other";
    EXPECT_LT(worst_against_truth(fine, square_of(small)), TRUTH_TOLERANCE);

    // four tiles, each look-up answered after 0.3 s: the look-ups overlap (one after another would take 1.2 s)
    struct Clock {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        double found = -1;  // seconds until every tile was looked up
    } clock;
    importer::Report report;
    report.data = &clock;
    report.progress = [](double done, const char* what, void* data) {
        auto& c = *static_cast<Clock*>(data);
        if (std::string(what) == "finding tiles" && done >= 1 && c.found < 0)
            c.found = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
    };
    importer::PlaceRequest four = ask(47.0, 8.0, 20000);
    four.use_cache = false;
    Grid g4;
    Source info;
    std::string error;
    ASSERT_TRUE(importer::cut_place(four, report, g4, info, how, error)) << error;
    EXPECT_EQ(how.tiles, 4);
    EXPECT_GT(clock.found, 0.25);
    EXPECT_LT(clock.found, 0.9) << "the four look-ups were not made at once";
}

// only the tiles themselves are asked for, each looked up once, and the counts are the server's
TEST_F(PlaceTest, RequestsAreTheTilesOnlyAndCountedAsTheServerSawThem)
{
    serve();
    PlaceCut how;
    importer::PlaceRequest p = ask(47.0, 8.0, 20000);
    p.use_cache = false;
    cut(p, how);
    std::vector<std::string> log = server.requests();
    EXPECT_EQ(how.requests, (long)log.size());
    long long bytes = 0;
    int heads = 0;
    for (const std::string& line : log) {
        std::vector<std::string> f;
        std::stringstream in(line);
        for (std::string w; std::getline(in, w, '\t');)
            f.push_back(w);
        ASSERT_EQ(f.size(), 5u) << line;
        EXPECT_EQ(f[1].substr(f[1].size() - 8), "_DEM.tif") << "a request for something else than a tile: " << line;
        heads += f[0] == "HEAD";
        bytes += std::stoll(f[4]);
    }
    EXPECT_EQ(heads, how.tiles) << "each tile is looked up once";
    EXPECT_EQ(how.bytes, bytes);
    EXPECT_LE(how.requests, 4 * how.tiles) << "a look-up, a header and a few blocks a tile";
}

// a second import of the same place fetches nothing; a damaged kept cut is fetched again; --no-cache keeps none
TEST_F(PlaceTest, SecondImportMakesNoRequestAndADamagedCacheIsRefetched)
{
    serve();
    importer::PlaceRequest p = ask(46.5, 7.5, 20000);
    ImportResult first, again, lower;
    std::string error;
    ASSERT_TRUE(import_place(p, first, error)) << error;
    size_t made = server.requests().size();
    EXPECT_GT(made, 0u);
    ASSERT_TRUE(import_place(p, again, error)) << error;
    EXPECT_EQ(server.requests().size(), made) << "the second import asked the server";
    EXPECT_TRUE(again.cut.from_cache);
    EXPECT_EQ(again.cut.first_requests, first.cut.requests);
    EXPECT_EQ(again.heights, first.heights);
    ImportOptions o;
    o.sea = ImportOptions::SEA_GIVEN;
    o.sea_level = 500;
    ASSERT_TRUE(import_place(p, lower, error, o)) << error;
    EXPECT_EQ(server.requests().size(), made) << "another sea level asked the server";
    EXPECT_NE(lower.heights, first.heights);

    // a kept cut cut short is no cut: fetched again, with the same heights
    ASSERT_EQ(truncate(first.cut.cache_path.c_str(), 3000), 0);
    VSICurlClearCache();
    ImportResult fetched;
    ASSERT_TRUE(import_place(p, fetched, error)) << error;
    EXPECT_FALSE(fetched.cut.from_cache);
    EXPECT_GT(server.requests().size(), made);
    EXPECT_EQ(fetched.heights, first.heights);

    setenv("XDG_CACHE_HOME", (root + "/other-cache").c_str(), 1);
    p.use_cache = false;
    ImportResult uncached;
    ASSERT_TRUE(import_place(p, uncached, error)) << error;
    EXPECT_FALSE(uncached.cut.from_cache);
    struct stat st;
    EXPECT_NE(stat((root + "/other-cache").c_str(), &st), 0) << "--no-cache kept the cut";
}

// the folder a place import writes passes --check and carries the source's credit
TEST_F(PlaceTest, FolderPassesTheCheckAndCarriesTheCredit)
{
    serve();
    ImportResult r;
    std::string error;
    ASSERT_TRUE(import_place(ask(46.55, 7.98, 20000), r, error)) << error;
    EXPECT_TRUE(importer::check_folder(out).empty());
    std::vector<uint8_t> credit = fixture::read_bytes(out + "/" + importer::CREDIT_FILE_NAME);
    std::string text(credit.begin(), credit.end());
    EXPECT_NE(text.find(place::find_source("glo30")->credit), std::string::npos) << text;
    EXPECT_TRUE(r.map.sea);
    EXPECT_EQ(r.map.sea_level, 0) << "the sources' heights are above the geoid";
    std::string s = importer::summary(r);
    for (const char* want : {"place      46.55 N, 7.98 E, a 20 km square", "source     glo30", "fetched    ",
                             "credit     produced using Copernicus WorldDEM-30"})
        EXPECT_NE(s.find(want), std::string::npos) << want << " in\n" << s;
}

// ---- GDAL's notes on its requests, told in words -------------------------------------------------------

// The notes GDAL leaves on each request, as it words them: the failure of
// a request that still stands is told with its host, a later try that
// went through clears it, and a tile that is not there is no failure.
TEST(NetworkTrouble, StandingFailuresAreToldInWordsAndARetryThatWentThroughClearsThem)
{
    const std::string u = "http://h.example:81/a.tif", v = "http://h.example:81/b.tif";
    struct Case {
        const char* what;
        std::vector<std::string> notes;
        std::string told;  // "" for no trouble
    } cases[] = {
        {"unknown host", {"VSICURL: GetFileSize(" + u + "): response_code=0, curl error msg=Could not resolve host: h.example"},
         u + ": the host name h.example:81 is unknown: a typo in the address, or no network (Could not resolve host: "
             "h.example)"},
        {"no connection in time",
         {"VSICURL: GetFileSize(" + u + "): response_code=0, curl error msg=Connection timed out after 15001 milliseconds"},
         u + ": timed out: h.example:81 did not take the connection within 15 s"},
        {"a stall mid-body, though GDAL went on with what it had",
         {"VSICURL: Downloading 0-16383 (" + u + ")...",
          "VSICURL: DownloadRegion(" + u + "): response_code=206, msg=Operation too slow. Less than 1 bytes/sec "
                                            "transferred the last 30 seconds",
          "VSICURL: Got response_code=206"},
         u + ": timed out: no byte from h.example:81 for 30 s"},
        {"a 503 and then the answer", {"VSICURL: Downloading 0-16383 (" + u + ")...", "VSICURL: Got response_code=503",
                                       "VSICURL: Downloading 0-16383 (" + u + ")...", "VSICURL: Got response_code=206"},
         ""},
        {"the status of the last try", {"VSICURL: Downloading 0-16383 (" + v + ")...", "VSICURL: Got response_code=429"},
         v + ": h.example:81 answered HTTP 429 (Too Many Requests), 4 tries"},
        {"a missing tile", {"VSICURL: GetFileSize(" + u + ")=0  response_code=404"}, ""},
        {"the last failure of two", {"VSICURL: GetFileSize(" + v + ")=0  response_code=403",
                                     "VSICURL: GetFileSize(" + u + "): response_code=0, curl error msg=Recv failure: "
                                     "Connection reset by peer"},
         u + ": h.example:81 reset the connection"},
    };
    for (const Case& k : cases) {
        importer::GdalMessages m;
        m.notes = k.notes;
        std::string told = importer::fetch_trouble(m);
        if (k.told.empty())
            EXPECT_EQ(told, "") << k.what;
        else
            EXPECT_EQ(told.rfind(k.told, 0), 0u) << k.what << ": " << told;
    }
    importer::GdalMessages m;
    m.notes = {"VSICURL: GetFileSize(" + v + ")=0  response_code=403",
               "VSICURL: GetFileSize(" + u + ")=10  response_code=200"};
    EXPECT_EQ(importer::fetch_trouble(m, 0, u), "") << "the failure of another URL is not this one's";
    EXPECT_EQ(importer::fetch_trouble(m, 1), "") << "notes before `from` are left out";
    EXPECT_EQ(importer::url_host("https://user:secret@h.example:8443/x/y.tif?q=1"), "h.example:8443");
}

// ---- the files of a placed folder: place.txt, heights.pgm, colors.bmp, the georeferencing ------------------

// the text of a file of the folder
std::string text_of(const std::string& path)
{
    std::vector<uint8_t> bytes = fixture::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// pixel (row, col) of colors.bmp in dir, row 0 north, as 0xRRGGBB
uint32_t colour_at(const std::vector<uint8_t>& bmp, int row, int col)
{
    int y = N - 1 - row;
    return (uint32_t)fixture::bmp_byte(bmp, N, col, y, 2) << 16 | (uint32_t)fixture::bmp_byte(bmp, N, col, y, 1) << 8 |
           fixture::bmp_byte(bmp, N, col, y, 0);
}

// the string the summary gives a horizontal scale in
std::string fmt_scale(double metres)
{
    char text[64];
    snprintf(text, sizeof text, "%.4g m", metres);
    return text;
}

// place.txt says what the summary says, decodes heightmap.bmp's bytes and heights.pgm's values to the cut's
// metres, and the folder still passes the check
TEST_F(PlaceTest, PlacedFolderSaysWhereItLiesAndHoldsItsMetres)
{
    serve();
    ImportResult r;
    std::string error, problem;
    ImportOptions o;
    o.cover = "none";
    importer::PlaceRequest p = ask(46.55, 7.98, 20000);
    ASSERT_TRUE(import_place(p, r, error, o)) << error;
    PlaceCut how;
    Grid g = cut(p, how);  // the same cut, from the cache
    importer::PlaceFacts f;
    ASSERT_TRUE(importer::parse_place_text(text_of(out + "/place.txt"), f, problem)) << problem;
    std::string s = importer::summary(r);
    double spacing = 20000.0 / 256;
    EXPECT_EQ(f.metres_per_unit_x, spacing);
    EXPECT_EQ(f.metres_per_unit_z, spacing);
    EXPECT_NE(s.find(fmt_scale(spacing)), std::string::npos) << s;
    EXPECT_TRUE(f.sea);
    EXPECT_EQ(f.sea_level_m, 0);
    EXPECT_TRUE(f.centre_known);
    EXPECT_EQ(f.centre_lat, 46.55);
    EXPECT_EQ(f.centre_lon, 7.98);
    EXPECT_EQ(f.crs.rfind("+proj=aeqd +lat_0=46.55", 0), 0u) << f.crs;
    EXPECT_EQ(f.source, place::find_source("glo30")->title);
    EXPECT_EQ(f.credit, place::find_source("glo30")->credit);
    EXPECT_NEAR(f.height_step_m, r.map.metres_per_step, 1e-12);
    EXPECT_NE(s.find(importer::fmt("%.4g m per height step", f.height_step_m)), std::string::npos) << s;
    // heightmap.bmp's land bytes in metres within half a byte step; heights.pgm's values within half theirs
    int w = 0, h = 0;
    std::vector<uint16_t> values;
    ASSERT_TRUE(importer::read_heights_pgm(fixture::read_bytes(out + "/heights.pgm"), w, h, values, problem));
    ASSERT_EQ(f.heights_file, "heights.pgm");
    EXPECT_LE(f.heights_step_m, 0.25);
    EXPECT_NE(s.find(importer::fmt("%.6g m a step", f.heights_step_m)), std::string::npos) << s;
    double worst_byte = 0, worst_value = 0;
    for (size_t i = 0; i < g.cells.size(); i++) {
        if (r.heights[i] > importer::SEA_TOP)
            worst_byte = std::max(worst_byte, std::fabs(f.height_base_m + r.heights[i] * f.height_step_m - g.cells[i]));
        worst_value = std::max(worst_value, std::fabs(f.heights_base_m + values[i] * f.heights_step_m - g.cells[i]));
    }
    EXPECT_LE(worst_byte, f.height_step_m / 2 + 1e-6);
    EXPECT_LE(worst_value, f.heights_step_m / 2 + 1e-3);  // the cut is float: a millimetre at these heights
    EXPECT_TRUE(importer::check_folder(out).empty()) << "the checker ignores the files of a placed folder";
}

// GDAL reads heightmap.bmp in place: the square's projection, and its corner pixel's centre on the corner vertex
TEST_F(PlaceTest, GdalReadsTheHeightmapsGeoreferencing)
{
    serve();
    ImportResult r;
    std::string error;
    ImportOptions o;
    o.cover = "none";
    importer::PlaceRequest p = ask(-17.5, 179.95, 20000);  // across the antimeridian, south of the equator
    ASSERT_TRUE(import_place(p, r, error, o)) << error;
    GDALDatasetH ds = GDALOpen((out + "/heightmap.bmp").c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    ASSERT_NE(srs, nullptr) << "no coordinate system read beside heightmap.bmp";
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    EXPECT_EQ(GDALGetRasterXSize(ds), N);
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(srs, wgs84);
    ASSERT_NE(ct, nullptr);
    const int corners[][2] = {{0, 0}, {0, N - 1}, {N - 1, 0}, {N - 1, N - 1}, {128, 128}};
    for (const auto& rc : corners) {
        double x = gt[0] + (rc[1] + 0.5) * gt[1], y = gt[3] + (rc[0] + 0.5) * gt[5];
        ASSERT_TRUE(OCTTransform(ct, 1, &x, &y, nullptr));
        place::LatLon want = place::vertex_position(square_of(p), rc[0], rc[1]);
        EXPECT_NEAR(y, want.lat, 1e-7) << "vertex " << rc[0] << "," << rc[1];
        EXPECT_NEAR(std::remainder(x - want.lon, 360), 0, 1e-7) << "vertex " << rc[0] << "," << rc[1];
    }
    OCTDestroyCoordinateTransformation(ct);
    OSRDestroySpatialReference(wgs84);
    GDALClose(ds);
}

// a raster with a coordinate system is placed too; a later import of one without removes our stale files
TEST_F(PlaceTest, RasterWithACoordinateSystemIsPlacedAndOneWithoutLeavesNoStaleFiles)
{
    const char* placed[] = {"place.txt", "heights.pgm", "colors.bmp", "heightmap.bmp.aux.xml"};
    fixture::Raster bare;
    bare.width = bare.height = 40;
    bare.value = [](int row, int col) { return 100 + row * 3 + col; };
    std::string plain = write("plain.tif", bare);
    ImportOptions o;
    ImportResult r;
    std::string error, problem;
    o.input = g_tiles + "/truth.tif";
    o.dir = out;
    ASSERT_TRUE(importer::import_terrain(o, r, error)) << error;
    for (const char* name : placed)
        EXPECT_TRUE(std::find(r.written.begin(), r.written.end(), name) != r.written.end()) << name;
    importer::PlaceFacts f;
    ASSERT_TRUE(importer::parse_place_text(text_of(out + "/place.txt"), f, problem)) << problem;
    EXPECT_EQ(f.metres_per_unit_z, r.scale.x_metres_per_unit) << "columns run west to east";
    EXPECT_EQ(f.metres_per_unit_x, r.scale.z_metres_per_unit) << "rows run north to south";
    EXPECT_NEAR(f.centre_lat, 47, 0.002);  // the truth raster spans 46..48 N, 7..9 E, its cells' centres on the lines
    EXPECT_NEAR(f.centre_lon, 8, 0.002);
    EXPECT_NE(f.crs.find("+proj=longlat"), std::string::npos) << f.crs;
    EXPECT_EQ(f.source, o.input);
    GDALDatasetH ds = GDALOpen((out + "/heightmap.bmp").c_str(), GA_ReadOnly);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    EXPECT_NEAR(gt[0], r.input.extent[0], 1e-9);
    EXPECT_NEAR(gt[3], r.input.extent[3], 1e-9);
    EXPECT_NEAR(gt[0] + gt[1] * N, r.input.extent[1], 1e-9);
    GDALClose(ds);
    o.input = plain;
    ASSERT_TRUE(importer::import_terrain(o, r, error)) << error;
    struct stat st;
    for (const char* name : placed)
        EXPECT_NE(stat((out + "/" + name).c_str(), &st), 0) << name << " of the earlier import is still there";
    EXPECT_EQ(importer::summary(r).find("place.txt"), std::string::npos);
}

// the land cover colours the ground: snow on the low floors, forest on the high ground, where the height
// ramp would have them the other way round; no class (east of 8.06 E, or a missing tile) is the altitude tint
TEST_F(PlaceTest, LandCoverColoursTheGroundAsItIsNotAsItsHeightWouldBe)
{
    serve();
    const struct {
        const char* what;
        double lat, lon;
        bool missing;  // the tile north of 48 N is missing
    } cases[] = {{"inside one tile", 46.55, 7.98, false}, {"across a missing tile", 48.0, 7.9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        o.cover = importer::COVER_NAME;
        o.cover_url = server.url() + "worldcover/v200/2021/map/";
        importer::PlaceRequest p = ask(c.lat, c.lon, 20000);
        ImportResult r;
        std::string error;
        size_t before = server.requests().size();
        ASSERT_TRUE(import_place(p, r, error, o)) << error;
        EXPECT_EQ(r.colours.how, "land cover");
        std::vector<std::string> log = server.requests();
        long cover_requests = 0;
        for (size_t i = before; i < log.size(); i++)
            cover_requests += log[i].find("/worldcover/") != std::string::npos;
        EXPECT_EQ(r.colours.requests, cover_requests) << "the summary's count is not the server's";
        EXPECT_EQ(r.colours.missing, c.missing ? 1 : 0);
        std::vector<uint8_t> bmp = fixture::read_bytes(out + "/colors.bmp");
        uint32_t snow = 0, forest = 0;
        importer::class_colour(70, snow);
        importer::class_colour(10, forest);
        long snowy_floor = 0, forest_ridge = 0, tinted = 0, floors = 0, ridges = 0, bare = 0;
        for (int row = 2; row < N - 2; row++)
            for (int col = 2; col < N - 2; col++) {
                place::LatLon at = place::vertex_position(square_of(p), row, col);
                double t = truth(at.lat, at.lon);
                uint32_t got = colour_at(bmp, row, col);
                if (at.lon > 8.07 || at.lat > 48.01) {  // no cover here: the tint of its metres
                    bare++;
                    uint32_t want = importer::altitude_tint(t, c.lat, t <= 0);
                    bool near = true;
                    for (int k = 0; k < 24; k += 8)
                        near &= std::abs((int)(got >> k & 0xff) - (int)(want >> k & 0xff)) <= 8;
                    tinted += near;
                } else if (at.lon < 8.05 && at.lat < 47.99 && t < 200) {
                    floors++;
                    snowy_floor += got == snow;
                } else if (at.lon < 8.05 && at.lat < 47.99 && t > 400) {
                    ridges++;
                    forest_ridge += got == forest;
                }
            }
        ASSERT_GT(floors, 1000);
        ASSERT_GT(ridges, 1000);
        EXPECT_GT(snowy_floor, floors * 95 / 100) << "the low floors are not snow";
        EXPECT_GT(forest_ridge, ridges * 95 / 100) << "the high ground is not forest";
        EXPECT_GT(bare, 1000);
        EXPECT_GE(tinted, bare * 99 / 100) << "ground with no cover is not tinted";
        // the height ramp would have put white on the highest ground: the highest vertex is forest green here
        size_t top = std::max_element(r.heights.begin(), r.heights.end()) - r.heights.begin();
        place::LatLon at = place::vertex_position(square_of(p), (int)top / N, (int)top % N);
        if (at.lon < 8.05 && at.lat < 47.99) {
            EXPECT_EQ(colour_at(bmp, (int)top / N, (int)top % N), forest);
        }
        std::string credit = text_of(out + "/CREDIT.txt"), s = importer::summary(r);
        EXPECT_NE(credit.find(importer::COVER_CREDIT), std::string::npos) << credit;
        EXPECT_NE(s.find(std::string("credit     ") + importer::COVER_CREDIT), std::string::npos) << s;
    }
    // a second import of the same place takes the cover from the cache: no request at all
    size_t asked = server.requests().size();
    ImportOptions again;
    again.cover = importer::COVER_NAME;
    again.cover_url = server.url() + "worldcover/v200/2021/map/";
    ImportResult r;
    std::string error;
    ASSERT_TRUE(import_place(ask(46.55, 7.98, 20000), r, error, again)) << error;
    EXPECT_TRUE(r.colours.from_cache);
    EXPECT_GT(r.colours.covered, 10000);
    EXPECT_EQ(server.requests().size(), asked);
    // the cover is read in ranges, at an overview, and only the tiles under the squares are asked for;
    // the summary counts the requests as the server saw them
    long ranged = 0;
    for (const std::string& line : server.requests())
        if (line.find("/worldcover/") != std::string::npos) {
            EXPECT_NE(line.find("ESA_WorldCover_10m_2021_v200_N4"), std::string::npos) << line;
            ranged += line.find("bytes=") != std::string::npos;
        }
    EXPECT_GT(ranged, 0);
}

// a large square reads the land cover at the overview its spacing needs, and still finds its classes
TEST_F(PlaceTest, LargeSquareReadsTheCoversOverview)
{
    serve();
    const struct {
        double size;
        int reduction;
    } cases[] = {{20000, 1}, {500000, 2}};  // a third of 1.95 km is 651 m: the fixture's 370 m overview, not 740 m
    for (const auto& c : cases) {
        ImportOptions o;
        o.cover = importer::COVER_NAME;
        o.cover_url = server.url() + "worldcover/v200/2021/map/";
        importer::PlaceRequest p = ask(46.55, 7.98, c.size);
        p.use_cache = false;
        ImportResult r;
        std::string error;
        ASSERT_TRUE(import_place(p, r, error, o)) << error;
        EXPECT_EQ(r.colours.reduction, c.reduction) << c.size;
        EXPECT_GT(r.colours.covered, 1000) << c.size;
        EXPECT_LT(r.colours.covered, (long)N * N) << c.size << ": the square reaches beyond the one tile";
        if (c.reduction > 1) {
            EXPECT_NE(importer::summary(r).find("read at 1/2 of their resolution"), std::string::npos);
        }
    }
}

// across the antimeridian the cover's tiles lie side by side: no seam of missing classes, each side its own
TEST_F(PlaceTest, CoverAcrossTheAntimeridianHasNoSeam)
{
    serve();
    ImportOptions o;
    o.cover = importer::COVER_NAME;
    o.cover_url = server.url() + "worldcover/v200/2021/map/";
    importer::PlaceRequest p = ask(-17.5, 179.95, 20000);
    ImportResult r;
    std::string error;
    ASSERT_TRUE(import_place(p, r, error, o)) << error;
    EXPECT_EQ(r.colours.tiles, 2);
    EXPECT_EQ(r.colours.missing, 0);
    EXPECT_EQ(r.colours.covered, (long)N * N);
    std::vector<uint8_t> bmp = fixture::read_bytes(out + "/colors.bmp");
    uint32_t forest = 0, snow = 0;
    importer::class_colour(10, forest);
    importer::class_colour(70, snow);
    long wrong = 0, blended = 0;
    for (int row = 0; row < N; row++)
        for (int col = 0; col < N; col++) {
            double lon = place::vertex_position(square_of(p), row, col).lon;
            double east = std::remainder(lon - 180, 360);  // degrees east of the antimeridian
            uint32_t got = colour_at(bmp, row, col);
            if (std::fabs(east) < 0.0008)  // a vertex's cell (78 m, 0.00074 degrees here) takes in both sides
                blended++;
            else
                wrong += got != (east < 0 ? forest : snow);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(blended, 3 * N) << "the seam is wider than a vertex's cell";
}

// field kept in the cache at path under key, as an import of the square keeps it
void keep_in_cache(const std::string& path, const std::string& key, const Grid& g, const PlaceCut& how,
                   const place::Square& sq)
{
    importer::GridPlace where = importer::place_of_square(sq);
    std::string error;
    ASSERT_TRUE(importer::keep_cut(path, key, g, how, where.wkt, where.gt, error)) << error;
}

// --ground IMAGE with a coordinate system is warped onto the square into colors.bmp (and still makes
// ground.bmp); one without is ground.bmp only, the colours then the land cover's or the tint
TEST_F(PlaceTest, GroundImageWithACoordinateSystemColoursTheVertices)
{
    serve();
    fixture::Raster photo;  // north of 46.55 N red, south of it blue, over 46..47 N, 7..9 E
    photo.width = 400;
    photo.height = 200;
    photo.type = GDT_Byte;
    photo.bands = 3;
    photo.band_value = [](int band, int row, int) {
        bool north = row < 90;  // 46.55 N is row 90 of 200 rows from 47 N
        return band == 1 ? (north ? 220.0 : 10.0) : band == 2 ? 30.0 : (north ? 10.0 : 200.0);
    };
    photo.crs = "EPSG:4326";
    double gt[6] = {7, 2.0 / 400, 0, 47, 0, -1.0 / 200};
    std::copy(gt, gt + 6, photo.geotransform);
    std::string placed = write("photo.tif", photo);
    fixture::Raster loose = photo;  // the same picture, not placed
    loose.crs = nullptr;
    std::fill(loose.geotransform, loose.geotransform + 6, 0.0);
    std::string unplaced = write("loose.tif", loose);
    const struct {
        const char* what;
        std::string image;
        const char* how;
    } cases[] = {{"placed", placed, "image"}, {"not placed", unplaced, "altitude tint"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        o.ground = c.image;
        o.cover = "none";
        ImportResult r;
        std::string error;
        ASSERT_TRUE(import_place(ask(46.55, 7.98, 20000), r, error, o)) << error;
        EXPECT_EQ(r.colours.how, c.how);
        EXPECT_TRUE(std::find(r.written.begin(), r.written.end(), "ground.bmp") != r.written.end());
        std::vector<uint8_t> bmp = fixture::read_bytes(out + "/colors.bmp");
        uint32_t north = colour_at(bmp, 60, 128), south = colour_at(bmp, 200, 128);
        if (std::string(c.how) == "image") {
            EXPECT_EQ(north, 0xdc1e0au) << std::hex << north;
            EXPECT_EQ(south, 0x0a1ec8u) << std::hex << south;
            EXPECT_NE(importer::summary(r).find(c.image + ", warped onto the ground"), std::string::npos);
        } else {
            EXPECT_NE(north, 0xdc1e0au);
            EXPECT_NE(south, 0x0a1ec8u);
        }
    }
}

// the land cover's tiles are named by their south-west corner on the 3-degree grid, as the map's files are
TEST(PlaceCover, TilesAreNamedByTheirSouthWestCorner)
{
    const struct {
        int lat, lon;
        const char* name;
    } cases[] = {
        {45, 6, "ESA_WorldCover_10m_2021_v200_N45E006_Map.tif"},
        {-18, -180, "ESA_WorldCover_10m_2021_v200_S18W180_Map.tif"},
        {0, 0, "ESA_WorldCover_10m_2021_v200_N00E000_Map.tif"},
        {-3, 177, "ESA_WorldCover_10m_2021_v200_S03E177_Map.tif"},
        {81, -75, "ESA_WorldCover_10m_2021_v200_N81W075_Map.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importer::cover_tile_name(c.lat, c.lon), c.name);
    // the map's latitudes: the square with its cells' edges within 60 S .. 84 N
    place::Square sq;
    sq.size = 20000;
    const struct {
        double lat;
        bool within;
    } where[] = {{46.55, true}, {83.85, true}, {83.95, false}, {-59.85, true}, {-60.2, false}};
    for (const auto& w : where) {
        sq.centre = {w.lat, 10};
        EXPECT_EQ(importer::within_cover(sq), w.within) << w.lat;
    }
}

// which cover is read: by default only from the public sources, over the map's latitudes; a given one always
TEST(PlaceCover, DefaultCoverOnlyWithThePublicSources)
{
    const struct {
        const char* what;
        const char* cover;
        const char* cover_url;
        bool center;
        double lat;
        const char* base;
        bool read, required;
        const char* from;
    } cases[] = {
        {"--center from the public source", "", "", true, 46.55, "", true, false, importer::COVER_BASE_URL},
        {"--source NAME=URL without --cover", "", "", true, 46.55, "http://127.0.0.1:1/glo30/", false, false, ""},
        {"--source NAME=URL with --cover", "worldcover", "", true, 46.55, "http://127.0.0.1:1/", true, true,
         importer::COVER_BASE_URL},
        {"--cover worldcover=URL", "worldcover", "http://127.0.0.1:1/wc/", true, 46.55, "", true, true,
         "http://127.0.0.1:1/wc/"},
        {"--cover none", "none", "", true, 46.55, "", false, false, ""},
        {"north of the map", "", "", true, 85.5, "", false, false, ""},
        {"south of the map", "", "", true, -65, "", false, false, ""},
        {"an input raster", "", "", false, 0, "", false, false, ""},
    };
    for (const auto& c : cases) {
        ImportOptions o;
        o.cover = c.cover;
        o.cover_url = c.cover_url;
        o.place.wanted = c.center;
        o.place.lat = c.lat;
        o.place.lon = 7.98;
        o.place.base_url = c.base;
        importer::CoverChoice k = importer::choose_cover(o);
        EXPECT_EQ(k.read, c.read) << c.what;
        EXPECT_EQ(k.required, c.required) << c.what;
        if (c.read) {
            EXPECT_EQ(k.base, c.from) << c.what;
        }
    }
}

// a cover that cannot be read: one the user named ends the import (one line, folder unchanged); the default
// leaves the altitude tint and says why in one notice; heights from --source NAME=URL read no cover at all
TEST_F(PlaceTest, CoverThatCannotBeReadFailsWhenNamedAndTintsWhenDefault)
{
    std::string tile = place_fixture::cover_tile_path(45, 6);
    serve({"--answer", "403:/worldcover/" + tile});
    mkdir(out.c_str(), 0777);
    fixture::write_bytes(out + "/heightmap.bmp", {1, 2, 3});
    auto before = fixture::snapshot(out);
    ImportOptions named;
    named.cover = importer::COVER_NAME;
    named.cover_url = server.url() + "worldcover/v200/2021/map/";
    ImportResult r;
    std::string error;
    EXPECT_FALSE(import_place(ask(46.55, 7.98, 20000), r, error, named));
    EXPECT_EQ(error.rfind("--cover: " + server.url() + "worldcover/" + tile + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("403"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(fixture::snapshot(out), before) << "the folder changed";
    // the mirror's heights without --cover: nothing asked of any cover
    size_t asked = server.requests().size();
    ASSERT_TRUE(import_place(ask(46.55, 7.98, 20000), r, error)) << error;
    EXPECT_EQ(r.colours.how, "altitude tint");
    std::vector<std::string> later = server.requests();
    for (size_t i = asked; i < later.size(); i++)
        EXPECT_EQ(later[i].find("worldcover"), std::string::npos) << later[i];
    // the public source's heights kept in the cache, and the public map behind a proxy that refuses: the tint
    place::Square sq = square_of(ask(46.55, 7.98, 20000));
    PlaceCut how;
    Grid g = cut(ask(46.55, 7.98, 20000), how);
    std::string base = place::find_source("glo30")->base_url;
    std::string kept = importer::cache_file(cache + "/orvanel", "glo30", base, sq.centre.lat, sq.centre.lon, sq.size);
    keep_in_cache(kept, importer::cache_key("glo30", base, sq.centre.lat, sq.centre.lon, sq.size), g, how, sq);
    std::string proxy = "127.0.0.1:" + std::to_string(place_fixture::refused_port());
    CPLSetConfigOption("GDAL_HTTP_PROXY", proxy.c_str());
    std::vector<std::string> notices;
    ImportOptions quiet;
    quiet.report.notice = [](const std::string& line, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(line);
    };
    quiet.report.data = &notices;
    importer::PlaceRequest pub = ask(46.55, 7.98, 20000);
    pub.base_url = "";
    bool ok = import_place(pub, r, error, quiet);
    CPLSetConfigOption("GDAL_HTTP_PROXY", nullptr);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(r.cut.from_cache);
    EXPECT_EQ(r.colours.how, "altitude tint");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("the ground is tinted by altitude: the land cover cannot be read: ", 0), 0u)
        << notices[0];
    EXPECT_NE(notices[0].find(importer::COVER_BASE_URL), std::string::npos) << notices[0];
}

// ---- the command line ------------------------------------------------------------------------------------

// --center and its options: what is taken, and a clear problem for what is not
TEST(PlaceArguments, CenterSizeAndSourceAreTakenOrRefusedWithAClearProblem)
{
    struct Case {
        std::vector<std::string> args;
        const char* problem;  // nullptr: taken
    } cases[] = {
        {{"--center", "46.55,7.98", "d"}, nullptr},
        {{"--center", "-16.95, 179.97", "--size", "5km", "--source", "glo90", "--no-cache", "d"}, nullptr},
        {{"--center", "46.55,7.98", "--size", "2500 m", "--source", "terrarium=http://127.0.0.1:1/t", "d"}, nullptr},
        {{"--center", "46.55", "d"}, "--center takes LAT,LON"},
        {{"--center", "91,0", "d"}, "latitude -90 .. 90"},
        {{"--center", "46,7", "--size", "500", "d"}, "with its unit, m or km"},
        {{"--center", "46,7", "--size", "0.5km", "d"}, "from 1 km to 500 km"},
        {{"--center", "46,7", "--size", "600km", "d"}, "from 1 km to 500 km"},
        {{"--center", "46,7", "--source", "nowhere", "d"}, "--source takes one of glo30, glo90, terrarium"},
        {{"--center", "46,7", "--source", "glo30=ftp://x/", "d"}, "an http:// or https:// URL or a folder"},
        {{"--center", "89.95,0", "d"}, "takes in the North Pole"},
        {{"--center", "86,0", "--source", "terrarium", "d"}, "85.05 S to 85.05 N only"},
        {{"--center", "-85.5,0", "--source", "terrarium", "d"}, "85.05 S to 85.05 N only"},  // the south's limit too
        {{"--center", "-85,0", "--size", "50km", "--source", "terrarium", "d"}, "reaches 85.2"},  // its cells' edges
        {{"--center", "-85.5,0", "--source", "glo30", "d"}, nullptr},  // the one-degree models reach the poles
        {{"--center", "46,7", "in.tif", "d"}, "--center takes DIR alone"},
        {{"--center", "46,7", "--srs", "EPSG:4326", "d"}, "--srs is for an input raster"},
        {{"--size", "5km", "in.tif", "d"}, "--size goes with --center"},
        {{"--no-cache", "in.tif", "d"}, "--no-cache goes with --center"},
        {{"--center", "46,7", "--cover", "none", "d"}, nullptr},
        {{"--center", "46,7", "--cover", "worldcover=http://127.0.0.1:1/wc", "d"}, nullptr},
        {{"--center", "46,7", "--cover", "landsat", "d"}, "--cover takes worldcover, worldcover=URL or none"},
        {{"--center", "46,7", "--cover", "none=x", "d"}, "--cover takes worldcover, worldcover=URL or none"},
        {{"--center", "46,7", "--cover", "worldcover=ftp://x/", "d"}, "--cover takes an http:// or https:// URL"},
        {{"--cover", "none", "in.tif", "d"}, "--cover goes with --center"},
    };
    for (const Case& k : cases) {
        importer::Command c = importer::parse_arguments(k.args);
        std::string line;
        for (const std::string& a : k.args)
            line += a + " ";
        if (!k.problem) {
            EXPECT_EQ(c.what, importer::Command::IMPORT) << line << ": " << c.problem;
            EXPECT_TRUE(c.import.place.wanted) << line;
            EXPECT_EQ(c.import.dir, "d") << line;
        } else {
            EXPECT_EQ(c.what, importer::Command::BAD) << line;
            EXPECT_NE(c.problem.find(k.problem), std::string::npos) << line << ": " << c.problem;
        }
    }
    importer::Command c = importer::parse_arguments({"--center", "-16.95, 179.97", "--size", "5km", "--source",
                                                     "terrarium=http://127.0.0.1:1/t", "d"});
    EXPECT_DOUBLE_EQ(c.import.place.lat, -16.95);
    EXPECT_DOUBLE_EQ(c.import.place.lon, 179.97);
    EXPECT_DOUBLE_EQ(c.import.place.size, 5000);
    EXPECT_EQ(c.import.place.source, "terrarium");
    EXPECT_EQ(c.import.place.base_url, "http://127.0.0.1:1/t/");
    // the template other tools take for a pyramid names its base; any other stays as it is, to be refused later
    struct Base {
        const char* given;
        const char* base;
    } bases[] = {{"terrarium=http://127.0.0.1:1/t/{z}/{x}/{y}.png", "http://127.0.0.1:1/t/"},
                 {"terrarium=https://127.0.0.1:1/{z}/{x}/{y}.png", "https://127.0.0.1:1/"},
                 {"terrarium=http://127.0.0.1:1/t/{z}/{y}/{x}.png", "http://127.0.0.1:1/t/{z}/{y}/{x}.png/"}};
    for (const Base& b : bases)
        EXPECT_EQ(importer::parse_arguments({"--center", "1,2", "--source", b.given, "d"}).import.place.base_url,
                  b.base)
            << b.given;
    EXPECT_DOUBLE_EQ(importer::parse_arguments({"--center", "1,2", "d"}).import.place.size, place::DEFAULT_SIZE);
    importer::Command wc = importer::parse_arguments({"--center", "1,2", "--cover", "worldcover=http://127.0.0.1:1/wc", "d"});
    EXPECT_EQ(wc.import.cover, importer::COVER_NAME);
    EXPECT_EQ(wc.import.cover_url, "http://127.0.0.1:1/wc/");
    EXPECT_EQ(importer::parse_arguments({"--center", "1,2", "d"}).import.cover, "") << "the default";
}

}  // namespace
