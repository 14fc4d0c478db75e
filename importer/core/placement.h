// SPDX-License-Identifier: MIT
// placement.h -- where a place's 257 x 257 vertices lie on the Earth, the tiles under them, and the pyramid's zoom.
//
// No GDAL here: the importer cuts a place with these, and the web page
// samples the same vertices from the same tiles with them, so the two
// agree.  A place is a north-up square of side `size` metres, centred on
// a point in the azimuthal equidistant projection of that point on the
// WGS 84 ellipsoid; its vertices lie size / 256 apart, row 0 north.
#pragma once

#include "common/world.h"

#include <string>
#include <vector>

namespace place {

constexpr int VERTS = GRID_VERTS;                // vertices per side
constexpr double DEFAULT_SIZE = 20000;           // metres
constexpr double MIN_SIZE = 1000;                // 3.9 m apart: finer than any source
constexpr double MAX_SIZE = 500000;              // 1.95 km apart; the projection stays near true
constexpr double MERCATOR_LIMIT = 85.0511287798; // the pyramid's latitude limit, degrees
constexpr int MAX_ZOOM = 15;                     // the pyramid's finest level
constexpr double ZOOM0_METRES_PER_PIXEL = 156543.03392804097;  // at the equator, zoom 0, 256-pixel tiles
constexpr int PYRAMID_TILE = 256;                // pixels per side of a pyramid tile
constexpr double MIN_TILE_MARGIN = 1000;         // metres: a few cells of any source

// The Earth's constants, for the importer and the page alike
constexpr double PI = 3.14159265358979323846;  // spelled out: MinGW's strict headers define no M_PI
constexpr double AXIS = 6378137.0;             // WGS 84's semi-major axis, metres
constexpr double FLATTENING = 1 / 298.257223563;  // WGS 84's
constexpr double MEAN_RADIUS = 6371008.8;      // metres, for lengths where a sphere is near enough
constexpr double DEGREE_METRES = PI / 180 * MEAN_RADIUS;  // a degree of latitude, near enough to pick a resampling
constexpr double WEB_MERCATOR_HALF = PI * AXIS;  // metres from the pyramid's centre to its edge

struct LatLon {
    double lat = 0;  // degrees, north positive
    double lon = 0;  // degrees, east positive
};

// the square to cut: its centre and side
struct Square {
    LatLon centre;
    double size = DEFAULT_SIZE;  // metres
};

// metres between two neighbouring vertices
inline double spacing(const Square& s) { return s.size / (VERTS - 1); }

// the plane position of vertex (row, col) in the centre's projection: x east, y north, metres
void vertex_plane(const Square& s, int row, int col, double& x, double& y);

// the point the projection's plane position (x, y) stands for: the geodesic
// from the centre of azimuth atan2(x, y) and length hypot(x, y)
LatLon plane_to_earth(const LatLon& centre, double x, double y);

// the point of the Earth that vertex (row, col) samples (row 0 north, col 0 west)
LatLon vertex_position(const Square& s, int row, int col);

// the end of the geodesic from `from` of initial azimuth `azimuth` (degrees from north) and `metres` long
LatLon geodesic_direct(const LatLon& from, double azimuth, double metres);

// The square's latitudes and longitudes, the cells' outer edges included
// (the vertices' half-spacing around them) and `margin` metres beyond.  The
// longitudes are unwrapped round the centre: west may be below -180 and
// east above 180 where the square crosses the antimeridian.
struct Extent {
    double south = 0, north = 0, west = 0, east = 0;
};
Extent square_extent(const Square& s, double margin);

// metres beyond the square whose tiles are fetched too: as far as the resampling may reach
double tile_margin(const Square& s);

// the tiles under the square are those under this extent
inline Extent tiles_extent(const Square& s) { return square_extent(s, tile_margin(s)); }

// Metres beyond the square's cells that the resampling of a source of
// cells cell_metres across reaches: two of its cells, or two vertices'
// spacings where it is averaged onto them (or read from overviews as coarse).
double needed_margin(const Square& s, double cell_metres);

// the tiles a cut of that source reads: those under this extent, and no more
inline Extent tiles_extent(const Square& s, double cell_metres)
{
    return square_extent(s, needed_margin(s, cell_metres));
}

// whether a source of cells this many metres across is averaged onto the
// square's vertices (finer than their spacing) or interpolated: "average" or "bilinear"
const char* resampling_for(const Square& s, double cell_metres);

// the pole (+1 north, -1 south) the square takes in, with its cells' edges; 0 for none
int pole_inside(const Square& s);

// the northernmost or southernmost latitude the square reaches (its cells' edges), for a limit's message
double farthest_latitude(const Square& s);

// The pyramid's zoom for the square: the coarsest whose pixel is no wider
// than the vertices' spacing at the centre's latitude, clamped to 0 .. 15.
int pyramid_zoom(double lat, double size);

// metres per pyramid pixel at zoom z and latitude lat
double pyramid_pixel_metres(double lat, int z);

// the global pixel position (x east, y south from the top-left of the world) of a point at zoom z
void pyramid_pixel(const LatLon& p, int z, double& x, double& y);

// One-degree tile by its south-west integer degree.  `lon` may lie outside
// -180 .. 179 in an unwrapped extent; `name_lon` is the one the file is named
// by, and the tile is placed `shift` degrees east of where its name puts it.
struct DegreeTile {
    int lat = 0;
    int lon = 0;       // as placed, unwrapped
    int name_lon = 0;  // as named, -180 .. 179
    int shift = 0;     // lon - name_lon: 0, 360 or -360
};

// the one-degree tiles under an extent, north to south and west to east
std::vector<DegreeTile> degree_tiles(const Extent& e);

// One pyramid tile; as for DegreeTile, `x` is as placed and `name_x` as named.
struct PyramidTile {
    int z = 0;
    int x = 0;       // as placed, may run past 2^z (or below 0) across the antimeridian
    int y = 0;       // from the top
    int name_x = 0;  // 0 .. 2^z - 1
};

// the pyramid tiles at zoom z under an extent (within the pyramid's latitudes), top to bottom, west to east
std::vector<PyramidTile> pyramid_tiles(const Extent& e, int z);

// metres of a pyramid pixel: R * 256 + G + B / 256 - 32768
inline double pyramid_metres(int r, int g, int b) { return r * 256.0 + g + b / 256.0 - 32768.0; }

// "20km", "5000m" or "12.5 km" into metres, within MIN_SIZE .. MAX_SIZE; false with what is wrong
bool parse_size(const std::string& text, double& metres, std::string& problem);

// "46.55 N, 7.98 E"
std::string describe(const LatLon& p);

// a length as the user would write it: "20 km", "500 m", "12.5 km"
std::string describe_length(double metres);

}  // namespace place
