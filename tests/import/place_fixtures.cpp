// SPDX-License-Identifier: MIT
// place_fixtures.cpp -- the synthetic Earth's heights, its tiles written by GDAL in the real names and layout, the local tile server.
#include "tests/import/place_fixtures.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace place_fixture {

namespace {

constexpr double DEGREE = M_PI / 180;
// The sphere's radius in kilometres makes truth's coordinates, and so its wavelengths of 31, 23
// and 19, kilometres too.
constexpr double EARTH_KM = 6371.0;

// mkdir -p
void make_folders(const std::string& dir)
{
    // Each pass makes the path up to the next slash, and the last, with at at npos, makes the
    // whole path. A folder that is already there only makes mkdir fail, which is ignored.
    for (size_t at = 1; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        mkdir(dir.substr(0, at).c_str(), 0777);
    }
}

// a raster in memory from value(row, col) per band, then copied to path by driver with options
void write_copy(const std::string& path, int width, int height, int bands, GDALDataType type,
                const std::function<double(int band, int row, int col)>& value, const char* crs, const double* gt,
                bool pixel_is_point, const char* driver, std::vector<const char*> options)
{
    GDALAllRegister();
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, bands, type, nullptr);
    // ASSERT_ leaves only this function, which therefore has to return void; the caller carries on
    // after a failure.
    ASSERT_NE(mem, nullptr);
    // One row of doubles serves every band, and GDALRasterIO converts it to the band's own type.
    std::vector<double> row((size_t)width);
    for (int b = 1; b <= bands; b++)
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                row[(size_t)x] = value(b, y, x);
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(mem, b), GF_Write, 0, y, width, 1, row.data(), width, 1,
                                   GDT_Float64, 0, 0),
                      CE_None);
        }
    // Without a crs the raster gets no position at all and gt is not read, so the pyramid tiles
    // can pass nullptr for both.
    if (crs) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(srs, crs);
        // EPSG:4326 by itself puts latitude first; this keeps longitude as x, which is the order
        // the geotransform uses.
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        GDALSetSpatialRef(mem, srs);
        OSRDestroySpatialReference(srs);
        GDALSetGeoTransform(mem, const_cast<double*>(gt));
    }
    if (pixel_is_point)
        GDALSetMetadataItem(mem, "AREA_OR_POINT", "Point", nullptr);
    // GDAL reads the options as a list ended by a null pointer. The vector is this function's own
    // copy, so the caller's is untouched.
    options.push_back(nullptr);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE,
                                      const_cast<char**>(options.data()), nullptr, nullptr);
    // The text is copied at once because GDAL keeps it in a buffer that later calls may overwrite.
    std::string why = CPLGetLastErrorMsg();
    CPLPopErrorHandler();
    ASSERT_NE(out, nullptr) << "cannot write " << path << ": " << why;
    // Closing the copy is what flushes it to the file, so path is complete only from here on.
    GDALClose(out);
    GDALClose(mem);
    // GDAL may put metadata the format cannot hold in a sidecar; removing it leaves just the tile,
    // as a folder of real tiles would have.
    unlink((path + ".aux.xml").c_str());
}

// the area geotransform of a pixel-is-point grid whose first cell is centred on (north, west)
void point_grid(double west, double north, double dx, double dy, double* gt)
{
    // GDAL's geotransform names the outer corner of the first cell, half a cell west and north of
    // its centre. With west 7 and dx 1/360 the corner is 7 - 1/720, and the centre falls on 7
    // exactly.
    double g[6] = {west - dx / 2, dx, 0, north + dy / 2, 0, -dy};
    std::copy(g, g + 6, gt);
}

}  // namespace

// The two waves and the offset keep the result within -1500 .. 2100 metres.
double truth(double lat, double lon)
{
    // of the point in space, so it knows no seam at the antimeridian; wavelengths of tens of kilometres
    double x = EARTH_KM * std::cos(lat * DEGREE) * std::cos(lon * DEGREE);
    double y = EARTH_KM * std::cos(lat * DEGREE) * std::sin(lon * DEGREE);
    double z = EARTH_KM * std::sin(lat * DEGREE);
    return 1200 * std::sin(2 * M_PI * x / 31) * std::cos(2 * M_PI * y / 23) + 600 * std::sin(2 * M_PI * z / 19) +
           300;
}

// The edge nearer the equator picks the band, which keeps the hemispheres alike: with 360 cells,
// lat 50 and lat -51 both give 240 columns, while lat -50 reaches up to 49 south and gives 360.
int columns_at(int lat, int cells)
{
    // by the band the tile's latitudes lie in, as the real tiles: full width below 50 degrees
    int a = std::min(std::abs(lat), std::abs(lat + 1));
    return a < 50 ? cells : a < 60 ? cells * 2 / 3 : a < 70 ? cells / 2 : a < 80 ? cells / 3 : a < 85 ? cells / 5 : cells / 10;
}

// The sign goes into the letter and the digits are absolute, so (-34, 18) gives S34 and E018. The
// stem names both the folder and the file in it.
std::string degree_tile_name(const char* code, int lat, int lon)
{
    char stem[96];
    snprintf(stem, sizeof stem, "Copernicus_DSM_COG_%s_%c%02d_00_%c%03d_00_DEM", code, lat < 0 ? 'S' : 'N', std::abs(lat),
             lon < 0 ? 'W' : 'E', std::abs(lon));
    return std::string(stem) + "/" + stem + ".tif";
}

void write_degree_tile(const std::string& root, const char* code, int lat, int lon, int cells)
{
    std::string path = root + "/" + degree_tile_name(code, lat, lon);
    make_folders(path.substr(0, path.rfind('/')));
    int cols = columns_at(lat, cells);
    double dx = 1.0 / cols, dy = 1.0 / cells, gt[6];
    point_grid(lon, lat + 1, dx, dy, gt);
    // Must agree with point_grid: row 0 lies on lat + 1 and column 0 on lon, with no half cell
    // added. The last row is lat + dy, so the tile to the south starts one step further on and no
    // row is written twice.
    auto value = [&](int, int r, int c) { return truth(lat + 1 - r * dy, lon + c * dx); };
    // the real tiles' 1024-cell blocks, or smaller ones in proportion for a scaled-down tile
    const char* block = cells >= 3600 ? "BLOCKSIZE=1024" : "BLOCKSIZE=128";
    write_copy(path, cols, cells, 1, GDT_Float32, value, "EPSG:4326", gt, true, "COG",
               {block, "COMPRESS=DEFLATE", "PREDICTOR=YES", "OVERVIEWS=AUTO"});
}

std::string cover_tile_path(int lat, int lon)
{
    char name[96];
    snprintf(name, sizeof name, "ESA_WorldCover_10m_2021_v200_%c%02d%c%03d_Map.tif", lat < 0 ? 'S' : 'N', std::abs(lat),
             lon < 0 ? 'W' : 'E', std::abs(lon));
    return std::string("v200/2021/map/") + name;
}

void write_cover_tile(const std::string& root, int lat, int lon, int cells,
                      const std::function<int(double lat, double lon)>& cls)
{
    std::string path = root + "/" + cover_tile_path(lat, lon);
    make_folders(path.substr(0, path.rfind('/')));
    double d = 3.0 / cells, gt[6] = {(double)lon, d, 0, lat + 3.0, 0, -d};
    // Here a cell is an area, so the class is taken at its centre, half a cell in from the edges;
    // this goes with the plain corner geotransform and pixel_is_point false.
    auto value = [&](int, int r, int c) { return cls(lat + 3 - (r + 0.5) * d, lon + (c + 0.5) * d); };
    // Overviews take the nearest cell because class codes cannot be averaged: 10 and 50 would
    // blend into 30, another class.
    write_copy(path, cells, cells, 1, GDT_Byte, value, "EPSG:4326", gt, false, "COG",
               {"BLOCKSIZE=256", "COMPRESS=DEFLATE", "OVERVIEWS=AUTO", "OVERVIEW_RESAMPLING=NEAREST"});
}

// Both ends are included: 46, 47, 7, 8 writes four tiles.
void write_degree_tiles(const std::string& root, const char* code, int south, int north, int west, int east,
                        int cells)
{
    for (int lat = south; lat <= north; lat++)
        for (int lon = west; lon <= east; lon++)
            write_degree_tile(root, code, lat, lon, cells);
}

void write_truth_raster(const std::string& path, int south, int north, int west, int east)
{
    // The southernmost row sets the width for the whole raster, so its grid matches the tiles only
    // where columns_at is the same from south to north.
    int cols = columns_at(south);
    double dx = 1.0 / cols, dy = 1.0 / CELLS, gt[6];
    point_grid(west, north + 1, dx, dy, gt);
    auto value = [&](int, int r, int c) { return truth(north + 1 - r * dy, west + c * dx); };
    write_copy(path, (east + 1 - west) * cols, (north + 1 - south) * CELLS, 1, GDT_Float32, value, "EPSG:4326", gt,
               true, "GTiff", {"TILED=YES"});
}

void write_pyramid_tiles(const std::string& root, int z, double south, double north, double west, double east)
{
    // The side of the whole Web Mercator square in pixels. At zoom 9 it is 131072, and longitude
    // 7.98 falls in tile column 267.
    double world = 256.0 * (1 << z);
    auto px = [&](double lon) { return (lon + 180) / 360 * world; };
    auto py = [&](double lat) {
        double phi = lat * DEGREE;
        return (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * world;
    };
    int n = 1 << z;
    // Rows count down from the north, so the north edge gives the first one. Rows are not wrapped,
    // so the latitudes have to stay inside the Mercator square, about 85 degrees either way.
    for (int ty = (int)(py(north) / 256); ty <= (int)(py(south) / 256); ty++)
        for (int tx = (int)std::floor(px(west) / 256); tx <= (int)std::floor(px(east) / 256); tx++) {
            // Columns past the antimeridian wrap round. C++'s % keeps the sign, hence the second
            // step: at zoom 2, tx -1 becomes 3 and tx 4 becomes 0.
            int name_x = ((tx % n) + n) % n;
            std::string dir = root + "/" + std::to_string(z) + "/" + std::to_string(name_x);
            make_folders(dir);
            // the heights at the pixels' centres, coded as the pyramid codes them
            auto value = [&](int band, int r, int c) {
                double gx = name_x * 256 + c + 0.5, gy = ty * 256 + r + 0.5;
                double lon = gx / world * 360 - 180;
                // The inverse of py.
                double lat = std::atan(std::sinh(M_PI * (1 - 2 * gy / world))) / DEGREE;
                // The offset makes every height positive before it is split into red and green for
                // whole metres and blue for 1/256 metre. A height of 300.5 gives 33068.5, coded
                // 129, 44, 128.
                double u = truth(lat, lon) + 32768;
                double whole = std::floor(u);
                return band == 1 ? std::floor(whole / 256) : band == 2 ? std::fmod(whole, 256) : std::floor((u - whole) * 256);
            };
            write_copy(dir + "/" + std::to_string(ty) + ".png", 256, 256, 3, GDT_Byte, value, nullptr, nullptr, false,
                       "PNG", {});
        }
}

bool TileServer::start(const std::string& root, const std::string& work, const std::vector<std::string>& extra)
{
    std::string port_file = work + "/server.port";
    log = work + "/server.log";
    // A port file left by an earlier run would be read below as this server's port.
    unlink(port_file.c_str());
    std::vector<std::string> args = {"python3", ORVANEL_SOURCE_DIR "/tests/http/tile_server.py", "--root", root,
                                     "--port-file", port_file, "--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed before its clean-up takes its server along
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        // execvp returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the buffers it inherited from the test.
        execvp("python3", argv.data());
        _exit(127);
    }
    // the server writes its port once it listens; a bounded wait
    for (int i = 0; i < 200 && port == 0; i++) {
        // Opened afresh each time, as the file may not exist yet. A failed read leaves port 0 and
        // the loop goes on, for about 5 seconds at most.
        std::ifstream in(port_file);
        if (!(in >> port))
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // On false the child may still be running; pid is kept, so stop or the destructor ends it.
    return port != 0;
}

void TileServer::stop()
{
    // Makes a second call, such as the destructor's after an explicit stop, do nothing. It also
    // keeps kill from getting 0 or -1, which would signal a whole group of processes.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waits until the server has really gone and leaves no zombie behind.
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string TileServer::url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

std::vector<std::string> TileServer::requests() const
{
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

int refused_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back.
    bind(fd, (sockaddr*)&a, sizeof a);
    getsockname(fd, (sockaddr*)&a, &len);
    close(fd);  // nothing listens there now
    return ntohs(a.sin_port);
}

}  // namespace place_fixture
