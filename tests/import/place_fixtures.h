// SPDX-License-Identifier: MIT
// place_fixtures.h -- a synthetic Earth for the place tests: its heights, its tiles in the real names and layout, and a local server of them.
//
// One continuous "truth" gives every fixture its heights: the one-degree
// tiles (scaled down to CELLS cells a degree, COG with overviews,
// pixel-is-point as the real ones), the pyramid's PNG tiles and a single
// raster of the same grid as the tiles, so that a cut from the tiles can
// be held against a cut from one continuous file.  The server is
// tests/http/tile_server.py on 127.0.0.1, on a port of its own.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace place_fixture {

constexpr int CELLS = 360;  // rows of a one-degree tile (the real ones have 3600)

// the synthetic Earth's height in metres at a point: smooth, continuous across the antimeridian, sea and land
double truth(double lat, double lon);

// columns of a one-degree tile of `cells` rows whose south-west corner is lat, as the real tiles narrow towards the poles
int columns_at(int lat, int cells = CELLS);

// the file of the one-degree tile (lat, lon) of resolution code ("10" or "30") below root, in the real name
std::string degree_tile_name(const char* code, int lat, int lon);

// write that tile from the truth under root (its folder made), `cells` rows a degree; lon -180 .. 179
void write_degree_tile(const std::string& root, const char* code, int lat, int lon, int cells = CELLS);

// write the degree tiles south .. north, west .. east (lon as named, -180 .. 179)
void write_degree_tiles(const std::string& root, const char* code, int south, int north, int west, int east,
                        int cells = CELLS);

// one GeoTIFF of the truth on the tiles' grid over whole degrees south .. north + 1, west .. east + 1
void write_truth_raster(const std::string& path, int south, int north, int west, int east);

// write the pyramid tiles at zoom z covering the box, below root as z/x/y.png
void write_pyramid_tiles(const std::string& root, int z, double south, double north, double west, double east);

// the land-cover tile (3 x 3 degrees) whose south-west corner is (lat, lon), below root, in the real layout and name
std::string cover_tile_path(int lat, int lon);

// write that tile under root, `cells` a side (Byte, nodata 0, overviews), the class at each point from cls
void write_cover_tile(const std::string& root, int lat, int lon, int cells,
                      const std::function<int(double lat, double lon)>& cls);

// tests/http/tile_server.py serving a folder; stopped when it goes
struct TileServer {
    pid_t pid = -1;
    int port = 0;
    std::string log;  // one line per request: method, path, range, status, bytes
    // start it on root with extra arguments (--answer 403:/x, --delay ...); false when it does not come up
    bool start(const std::string& root, const std::string& work, const std::vector<std::string>& extra = {});
    void stop();
    ~TileServer() { stop(); }
    std::string url() const;  // "http://127.0.0.1:PORT/"
    std::vector<std::string> requests() const;  // the log's lines so far
};

// a port on 127.0.0.1 that refuses connections (bound, then closed)
int refused_port();

}  // namespace place_fixture
