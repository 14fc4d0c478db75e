// SPDX-License-Identifier: MIT
// test_track.cpp -- --track FILE.gpx: the square that holds a GPS track, and track.txt's points in the grid, in order.
#include "importer/check/check.h"
#include "importer/cli/cli.h"
#include "importer/core/placement.h"
#include "importer/gdal/track.h"
#include "tests/import/fixtures.h"
#include "tests/import/place_fixtures.h"

#include <gtest/gtest.h>

#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr double MID = (importer::GRID_SIDE - 1) / 2.0;

// a GPX file of one track (segments of points), routes or neither at path
void write_gpx(const std::string& path, const std::vector<std::vector<place::LatLon>>& segments,
               const std::vector<place::LatLon>& route = {}, bool waypoint = false)
{
    std::ofstream f(path);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    if (waypoint)
        f << "  <wpt lat=\"46.5\" lon=\"7.9\"><name>a waypoint only</name></wpt>\n";
    if (!segments.empty()) {
        f << "  <trk><name>walk</name>\n";
        for (const auto& seg : segments) {
            f << "    <trkseg>\n";
            for (const place::LatLon& p : seg)
                f << "      <trkpt lat=\"" << std::to_string(p.lat) << "\" lon=\"" << std::to_string(p.lon) << "\"/>\n";
            f << "    </trkseg>\n";
        }
        f << "  </trk>\n";
    }
    if (!route.empty()) {
        f << "  <rte><name>route</name>\n";
        for (const place::LatLon& p : route)
            f << "    <rtept lat=\"" << std::to_string(p.lat) << "\" lon=\"" << std::to_string(p.lon) << "\"/>\n";
        f << "  </rte>\n";
    }
    f << "</gpx>\n";
}

// the points of track.txt, its comments skipped
std::vector<importer::GridPoint> read_track_file(const std::string& path)
{
    std::vector<importer::GridPoint> points;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        importer::GridPoint p;
        s >> p.x >> p.z;
        EXPECT_FALSE(s.fail()) << line;
        points.push_back(p);
    }
    return points;
}

// a walk in the Alps: a loop of n points round (lat, lon) reaching `reach` degrees
std::vector<place::LatLon> loop(double lat, double lon, double reach, int n)
{
    std::vector<place::LatLon> points;
    for (int i = 0; i < n; i++) {
        double a = 2 * 3.141592653589793 * i / n;
        points.push_back({lat + reach * std::sin(a), lon + 1.5 * reach * std::cos(a) * (1 + 0.3 * std::sin(3 * a))});
    }
    return points;
}

// the point of the Earth a grid point of a cut stands for
place::LatLon earth_of(const importer::GridPoint& g, const place::Square& s)
{
    return place::plane_to_earth(s.centre, (g.z - MID) * place::spacing(s), (MID - g.x) * place::spacing(s));
}

// the square round each track: centred on the middle of its extent, a round size holding every point with a margin
TEST(TrackSquare, HoldsTheWholeTrackWithAMarginAtARoundSize)
{
    struct Case {
        const char* what;
        std::vector<place::LatLon> points;
        double centre_lat, centre_lon, size;
    } cases[] = {
        {"a walk of 3 km", loop(46.55, 7.98, 0.012, 40), 46.55, 7.98, 5000},
        {"one point", {{46.55, 7.98}}, 46.55, 7.98, 1000},
        {"a line north", {{46.50, 7.9}, {46.52, 7.9}, {46.54, 7.9}}, 46.52, 7.9, 5000},
        {"across the antimeridian", {{-16.95, 179.99}, {-16.96, -179.98}, {-16.94, -179.99}}, -16.95, -179.995, 5000},
        {"a long ride", {{45.0, 6.0}, {47.0, 9.0}}, 46.0, 7.5, 300000},
    };
    for (const Case& k : cases) {
        place::Square s;
        std::string error;
        ASSERT_TRUE(importer::track_square(k.points, s, error)) << k.what << ": " << error;
        EXPECT_NEAR(s.centre.lat, k.centre_lat, 1e-9) << k.what;
        EXPECT_NEAR(std::remainder(s.centre.lon - k.centre_lon, 360), 0, 1e-9) << k.what;
        EXPECT_EQ(s.size, k.size) << k.what;
        std::vector<importer::GridPoint> grid;
        ASSERT_TRUE(importer::track_in_square(k.points, s, grid, error)) << error;
        ASSERT_EQ(grid.size(), k.points.size());
        for (size_t i = 0; i < grid.size(); i++) {
            EXPECT_TRUE(grid[i].x > 0 && grid[i].x < 2 * MID && grid[i].z > 0 && grid[i].z < 2 * MID) << k.what << " " << i;
            place::LatLon back = earth_of(grid[i], s);  // our own geodesics, not PROJ's
            EXPECT_NEAR(back.lat, k.points[i].lat, 1e-7) << k.what << " " << i;
            EXPECT_NEAR(std::remainder(back.lon - k.points[i].lon, 360), 0, 1e-7) << k.what << " " << i;
        }
    }
    place::Square s;
    std::string error;
    EXPECT_FALSE(importer::track_square({{40, 0}, {46, 8}}, s, error));
    EXPECT_NE(error.find("500 km across at most"), std::string::npos) << error;
}

// (x east, y north) metres of p in PROJ's azimuthal equidistant projection of centre on WGS 84
bool proj_plane(const place::LatLon& centre, const place::LatLon& p, double& x, double& y)
{
    char definition[200];
    snprintf(definition, sizeof definition, "+proj=aeqd +lat_0=%.17g +lon_0=%.17g +x_0=0 +y_0=0 +datum=WGS84 +units=m",
             centre.lat, centre.lon);
    OGRSpatialReferenceH wgs = OSRNewSpatialReference(nullptr), aeqd = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(wgs, "EPSG:4326");
    OSRSetFromUserInput(aeqd, definition);
    OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(wgs, aeqd);
    x = p.lon;
    y = p.lat;
    bool ok = ct && OCTTransform(ct, 1, &x, &y, nullptr);
    if (ct)
        OCTDestroyCoordinateTransformation(ct);
    OSRDestroySpatialReference(aeqd);
    OSRDestroySpatialReference(wgs);
    return ok;
}

// the grid of a cut is PROJ's projection of its centre, not only our own geodesics run backwards
TEST(TrackSquare, GridPointsAreProjsProjectionOfTheCentre)
{
    const std::vector<std::vector<place::LatLon>> tracks = {
        loop(46.55, 7.98, 0.012, 40),                                   // a walk
        {{60.1, 10.0}, {60.9, 10.4}, {61.7, 9.8}},                      // far north, 200 km
        {{-16.9, 179.8}, {-17.0, -179.9}, {-17.1, -179.7}},             // across the antimeridian
        {{0.5, 30.0}, {-0.5, 31.5}},                                    // across the equator
        {{45.0, 6.0}, {47.0, 9.0}},                                     // a long ride, near the largest square
    };
    for (const std::vector<place::LatLon>& points : tracks) {
        place::Square s;
        std::vector<importer::GridPoint> grid;
        std::string error;
        ASSERT_TRUE(importer::track_square(points, s, error)) << error;
        ASSERT_TRUE(importer::track_in_square(points, s, grid, error)) << error;
        ASSERT_EQ(grid.size(), points.size());
        for (size_t i = 0; i < points.size(); i++) {
            double x = 0, y = 0;
            ASSERT_TRUE(proj_plane(s.centre, points[i], x, y));
            EXPECT_NEAR(grid[i].x, MID - y / place::spacing(s), 1e-3) << "point " << i << " of a track at " << points[0].lat;
            EXPECT_NEAR(grid[i].z, MID + x / place::spacing(s), 1e-3) << "point " << i << " of a track at " << points[0].lat;
        }
    }
}

// sizes: round figures, the margin never missing, within the allowed range
TEST(TrackSquare, SizeIsTheFirstRoundFigureThatHoldsTheReachAndItsMargin)
{
    struct Case {
        double half, size;
    } cases[] = {{0, 1000}, {300, 1000}, {301, 2000}, {1300, 3000}, {1301, 5000}, {2200, 5000}, {4500, 10000},
                 {9000, 20000}, {13600, 30000}, {227000, 500000}, {227300, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(importer::track_square_size(k.half, 1000, 500000), k.size) << k.half;
}

// a folder per test with tiles served, as --track cuts its square from them
struct TrackTest : fixture::ImportFolderTest {
    place_fixture::TileServer tiles;
    std::string tile_root = root + "/tiles";
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        VSICurlClearCache();
        place_fixture::write_degree_tiles(tile_root + "/glo30", "10", 46, 46, 7, 7, 60);
        ASSERT_TRUE(tiles.start(tile_root, root));
    }
    // the command line's run: exit status, standard output and error
    int run(const std::vector<std::string>& args, std::string& o, std::string& e)
    {
        o.clear();
        e.clear();
        importer::Command c = importer::parse_arguments(args);
        c.import.report.progress = [](double, const char*, void*) {};  // the terminal's progress is not under test
        return importer::run(c, o, e);
    }
};

// --track DIR: the cut of its square (the heightmap --center gives there) and track.txt in order inside the grid
TEST_F(TrackTest, TrackGivesTheSquareThatHoldsItAndTrackTxtInOrder)
{
    std::vector<place::LatLon> a = loop(46.55, 7.6, 0.01, 12), b = loop(46.56, 7.61, 0.005, 8);
    write_gpx(root + "/walk.gpx", {a, b}, {{46.0, 7.0}}, true);  // two segments; the route is not the track
    std::string o, e, source = "glo30=" + tiles.url() + "glo30/";
    ASSERT_EQ(run({"--track", root + "/walk.gpx", "--source", source, out}, o, e), 0) << e;
    EXPECT_NE(o.find("track      walk.gpx, 20 points, in a 5 km square round"), std::string::npos) << o;
    std::vector<place::LatLon> walked = a, all;
    walked.insert(walked.end(), b.begin(), b.end());
    std::string error;
    ASSERT_TRUE(importer::read_gpx(root + "/walk.gpx", all, error)) << error;  // as written: six decimals
    ASSERT_EQ(all.size(), walked.size());
    for (size_t i = 0; i < all.size(); i++)
        EXPECT_TRUE(std::fabs(all[i].lat - walked[i].lat) < 1e-6 && std::fabs(all[i].lon - walked[i].lon) < 1e-6) << i;
    place::Square s;
    ASSERT_TRUE(importer::track_square(all, s, error));
    std::vector<importer::GridPoint> got = read_track_file(out + "/track.txt");
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < got.size(); i++) {
        place::LatLon back = earth_of(got[i], s);
        EXPECT_NEAR(back.lat, all[i].lat, 1e-5) << i;  // track.txt holds six decimals of a unit
        EXPECT_NEAR(back.lon, all[i].lon, 1e-5) << i;
    }
    char centre[64];
    snprintf(centre, sizeof centre, "%.17g,%.17g", s.centre.lat, s.centre.lon);
    std::string other = root + "/centre";
    EXPECT_EQ(s.size, 5000);
    ASSERT_EQ(run({"--center", centre, "--size", "5km", "--source", source, other}, o, e), 0) << e;
    EXPECT_EQ(fixture::read_bytes(out + "/heightmap.bmp"), fixture::read_bytes(other + "/heightmap.bmp"));
    EXPECT_TRUE(importer::check_folder(out).empty()) << "the folder check ignores track.txt";
}

// without track points the route's are taken; without either, one line and exit 1, the folder untouched
TEST_F(TrackTest, RoutePointsStandInAndAFileWithoutPointsIsOneLine)
{
    std::string o, e, source = "glo30=" + tiles.url() + "glo30/";
    write_gpx(root + "/route.gpx", {}, {{46.5, 7.5}, {46.51, 7.52}});
    ASSERT_EQ(run({"--track", root + "/route.gpx", "--source", source, out}, o, e), 0) << e;
    EXPECT_EQ(read_track_file(out + "/track.txt").size(), 2u);
    auto before = fixture::snapshot(out);
    struct Case {
        const char* file;
        const char* said;
    } cases[] = {{"none.gpx", "holds no track points and no route points"},
                 {"not.gpx", "not a GPX file GDAL can read"},
                 {"missing.gpx", "not a GPX file GDAL can read"}};
    write_gpx(root + "/none.gpx", {}, {}, true);
    fixture::write_bytes(root + "/not.gpx", {'<', 'h', 't', 'm', 'l', '>'});
    for (const Case& k : cases) {
        EXPECT_EQ(run({"--track", root + "/" + k.file, "--source", source, out}, o, e), 1) << k.file;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_NE(e.find(k.said), std::string::npos) << e;
        EXPECT_EQ(fixture::snapshot(out), before) << k.file;
    }
}

// with a georeferenced INPUT the track goes into its grid; without a coordinate system, or off the raster, it is refused
TEST_F(TrackTest, TrackIntoARastersGridOrRefused)
{
    fixture::Raster r;
    r.width = 100;
    r.height = 80;
    r.value = [](int row, int col) { return 1000 + row + col; };
    r.crs = "EPSG:4326";
    double gt[6] = {7.9, 0.002, 0, 46.6, 0, -0.001};  // 7.9 .. 8.1 E, 46.52 .. 46.6 N
    std::copy(gt, gt + 6, r.geotransform);
    std::string tif = write("dem.tif", r);
    // the middle, a point a quarter in from the north-west, the centre of the south-east cell
    write_gpx(root + "/walk.gpx", {{{46.56, 8.0}, {46.58, 7.95}, {46.5205, 8.099}}});
    std::string o, e;
    ASSERT_EQ(run({"--track", root + "/walk.gpx", tif, out}, o, e), 0) << e;
    std::vector<importer::GridPoint> got = read_track_file(out + "/track.txt");
    ASSERT_EQ(got.size(), 3u);
    double n = importer::GRID_SIDE;
    importer::GridPoint want[] = {{MID, MID}, {0.25 * n - 0.5, 0.25 * n - 0.5}, {79.5 / 80 * n - 0.5, 99.5 / 100 * n - 0.5}};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4) << i;
    }
    r.crs = nullptr;
    std::string bare = write("bare.tif", r);
    write_gpx(root + "/far.gpx", {{{46.56, 8.0}, {47.5, 8.0}}});
    struct Case {
        std::string gpx, input;
        const char* said;
    } cases[] = {{root + "/walk.gpx", bare, "--track needs a raster with a coordinate system"},
                 {root + "/far.gpx", tif, "1 of the track's 2 points lie outside the raster's grid"}};
    for (const Case& k : cases) {
        std::string dir = root + "/refused";
        EXPECT_EQ(run({"--track", k.gpx, k.input, dir}, o, e), 1) << k.said;
        EXPECT_NE(e.find(k.said), std::string::npos) << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_TRUE(fixture::snapshot(dir).empty()) << k.said;
    }
}

}  // namespace
