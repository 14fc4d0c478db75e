// SPDX-License-Identifier: MIT
// placement.cpp -- the vertices of a place on the ellipsoid, the square's extent, the tiles under it and the pyramid's zoom.
//
// The azimuthal equidistant projection keeps the distance and the azimuth
// of every point from its centre, so the point a plane position (x, y)
// stands for is the end of the geodesic from the centre of azimuth
// atan2(x, y) and length hypot(x, y): the direct geodesic problem, solved
// here by Vincenty's series, which agrees with PROJ's projection to well
// under a millimetre at these distances (a sphere would be tens of metres
// out at 10 km).  The square's extent in degrees comes from points along
// its border: with no pole inside it, the border holds its extreme
// latitudes and longitudes.  Longitudes are kept unwrapped round the
// centre, so a square across the antimeridian has a continuous extent and
// the tiles west of it are placed 360 degrees east.
#include "importer/core/placement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace place {

namespace {

constexpr double DEGREE = PI / 180;
constexpr int VINCENTY_ROUNDS = 200;      // the series converges in a handful; this bounds a pathological case
constexpr double VINCENTY_CLOSE = 1e-13;  // radians
constexpr int MERIDIAN_STEPS = 2000;      // Simpson steps of the meridian arc

// a longitude brought into -180 .. 180
double wrap_lon(double lon)
{
    double w = std::fmod(lon + 180.0, 360.0);
    if (w < 0)
        w += 360.0;
    return w - 180.0;
}

// the meridian's radius of curvature at latitude phi (radians)
double meridian_radius(double phi)
{
    double e2 = FLATTENING * (2 - FLATTENING);
    double s = std::sin(phi);
    return AXIS * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
}

// metres along the meridian from latitude a to latitude b (degrees, a <= b), by Simpson's rule
double meridian_arc(double a, double b)
{
    double h = (b - a) * DEGREE / MERIDIAN_STEPS, sum = 0;
    for (int i = 0; i <= MERIDIAN_STEPS; i++) {
        double w = i == 0 || i == MERIDIAN_STEPS ? 1 : i % 2 ? 4 : 2;
        sum += w * meridian_radius(a * DEGREE + i * h);
    }
    return sum * h / 3;
}

// half the side of the square of the cells' outer edges, metres
double cell_half_side(const Square& s) { return s.size / 2 + spacing(s) / 2; }

// a number at the start of text into v; the rest in rest; false when there is none
bool leading_number(const std::string& text, double& v, std::string& rest)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    v = std::strtod(start, &end);
    if (end == start || errno != 0 || !std::isfinite(v))
        return false;
    rest = end;
    return true;
}

// text without spaces at either end, in lower case
std::string trimmed_lower(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    std::string t = a == std::string::npos ? "" : text.substr(a, b - a + 1);
    for (char& c : t)
        c = (char)std::tolower((unsigned char)c);
    return t;
}

// a length in metres or kilometres with a short form: "%g km" or "%g m"
std::string length_text(double metres)
{
    char buf[64];
    if (metres >= 1000)
        snprintf(buf, sizeof buf, "%g km", metres / 1000);
    else
        snprintf(buf, sizeof buf, "%g m", metres);
    return buf;
}

}  // namespace

void vertex_plane(const Square& s, int row, int col, double& x, double& y)
{
    int mid = (VERTS - 1) / 2;
    x = (col - mid) * spacing(s);
    y = (mid - row) * spacing(s);
}

LatLon geodesic_direct(const LatLon& from, double azimuth, double metres)
{
    const double f = FLATTENING, a = AXIS, b = AXIS * (1 - FLATTENING);
    double alpha1 = azimuth * DEGREE;
    double sin_a1 = std::sin(alpha1), cos_a1 = std::cos(alpha1);
    double tan_u1 = (1 - f) * std::tan(from.lat * DEGREE);
    double cos_u1 = 1 / std::sqrt(1 + tan_u1 * tan_u1), sin_u1 = tan_u1 * cos_u1;
    double sigma1 = std::atan2(tan_u1, cos_a1);
    double sin_alpha = cos_u1 * sin_a1;
    double cos2_alpha = 1 - sin_alpha * sin_alpha;
    double u2 = cos2_alpha * (a * a - b * b) / (b * b);
    double big_a = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    double big_b = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    double sigma = metres / (b * big_a), sigma_before = 0;
    double sin_s = 0, cos_s = 0, cos_2sm = 0;
    for (int i = 0; i < VINCENTY_ROUNDS; i++) {
        cos_2sm = std::cos(2 * sigma1 + sigma);
        sin_s = std::sin(sigma);
        cos_s = std::cos(sigma);
        double delta = big_b * sin_s *
                       (cos_2sm + big_b / 4 *
                                      (cos_s * (-1 + 2 * cos_2sm * cos_2sm) -
                                       big_b / 6 * cos_2sm * (-3 + 4 * sin_s * sin_s) * (-3 + 4 * cos_2sm * cos_2sm)));
        sigma_before = sigma;
        sigma = metres / (b * big_a) + delta;
        if (std::fabs(sigma - sigma_before) < VINCENTY_CLOSE)
            break;
    }
    cos_2sm = std::cos(2 * sigma1 + sigma);
    sin_s = std::sin(sigma);
    cos_s = std::cos(sigma);
    double t = sin_u1 * sin_s - cos_u1 * cos_s * cos_a1;
    double lat = std::atan2(sin_u1 * cos_s + cos_u1 * sin_s * cos_a1, (1 - f) * std::sqrt(sin_alpha * sin_alpha + t * t));
    double lambda = std::atan2(sin_s * sin_a1, cos_u1 * cos_s - sin_u1 * sin_s * cos_a1);
    double c = f / 16 * cos2_alpha * (4 + f * (4 - 3 * cos2_alpha));
    double l = lambda - (1 - c) * f * sin_alpha *
                            (sigma + c * sin_s * (cos_2sm + c * cos_s * (-1 + 2 * cos_2sm * cos_2sm)));
    LatLon to;
    to.lat = lat / DEGREE;
    to.lon = from.lon + l / DEGREE;  // unwrapped: the caller wraps if it wants to
    return to;
}

LatLon plane_to_earth(const LatLon& centre, double x, double y)
{
    if (x == 0 && y == 0)
        return centre;
    return geodesic_direct(centre, std::atan2(x, y) / DEGREE, std::hypot(x, y));
}

LatLon vertex_position(const Square& s, int row, int col)
{
    double x, y;
    vertex_plane(s, row, col, x, y);
    LatLon p = plane_to_earth(s.centre, x, y);
    p.lon = wrap_lon(p.lon);
    return p;
}

Extent square_extent(const Square& s, double margin)
{
    double h = cell_half_side(s) + margin;
    Extent e;
    e.south = e.west = 1e9;
    e.north = e.east = -1e9;
    constexpr int STEPS = 4 * (VERTS - 1);  // points along each side
    for (int side = 0; side < 4; side++)
        for (int i = 0; i <= STEPS; i++) {
            double t = -h + 2 * h * i / STEPS;
            double x = side == 0 ? t : side == 1 ? h : side == 2 ? -t : -h;
            double y = side == 0 ? h : side == 1 ? t : side == 2 ? -h : -t;
            LatLon p = plane_to_earth(s.centre, x, y);
            double lon = s.centre.lon + wrap_lon(p.lon - s.centre.lon);
            e.south = std::min(e.south, p.lat);
            e.north = std::max(e.north, p.lat);
            e.west = std::min(e.west, lon);
            e.east = std::max(e.east, lon);
        }
    return e;
}

double tile_margin(const Square& s) { return std::max(MIN_TILE_MARGIN, 2 * spacing(s)); }

double needed_margin(const Square& s, double cell_metres) { return 2 * std::max(spacing(s), cell_metres); }

const char* resampling_for(const Square& s, double cell_metres)
{
    return cell_metres < spacing(s) ? "average" : "bilinear";
}

int pole_inside(const Square& s)
{
    // the pole lies on the centre's meridian, as far from it as the meridian arc
    double h = cell_half_side(s);
    if (s.centre.lat >= 90 || meridian_arc(s.centre.lat, 90) <= h)
        return 1;
    if (s.centre.lat <= -90 || meridian_arc(-90, s.centre.lat) <= h)
        return -1;
    return 0;
}

double farthest_latitude(const Square& s)
{
    Extent e = square_extent(s, 0);
    return std::fabs(e.north) >= std::fabs(e.south) ? e.north : e.south;
}

int pyramid_zoom(double lat, double size)
{
    double want = ZOOM0_METRES_PER_PIXEL * std::cos(lat * DEGREE) * GRID_CELLS / size;
    if (!(want > 1))
        return 0;
    return std::clamp((int)std::ceil(std::log2(want)), 0, MAX_ZOOM);
}

double pyramid_pixel_metres(double lat, int z)
{
    return ZOOM0_METRES_PER_PIXEL * std::cos(lat * DEGREE) / std::ldexp(1.0, z);
}

void pyramid_pixel(const LatLon& p, int z, double& x, double& y)
{
    double world = PYRAMID_TILE * std::ldexp(1.0, z);
    double phi = p.lat * DEGREE;
    x = (p.lon + 180) / 360 * world;
    y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / PI) / 2 * world;
}

std::vector<DegreeTile> degree_tiles(const Extent& e)
{
    std::vector<DegreeTile> tiles;
    int south = std::max(-90, (int)std::floor(e.south)), north = std::min(89, (int)std::floor(e.north));
    for (int lat = north; lat >= south; lat--)
        for (int lon = (int)std::floor(e.west); lon <= (int)std::floor(e.east); lon++) {
            DegreeTile t;
            t.lat = lat;
            t.lon = lon;
            t.name_lon = (int)std::lround(wrap_lon(lon));
            if (t.name_lon == 180)
                t.name_lon = -180;
            t.shift = lon - t.name_lon;
            tiles.push_back(t);
        }
    return tiles;
}

std::vector<PyramidTile> pyramid_tiles(const Extent& e, int z)
{
    int count = 1 << z;
    double x0, y0, x1, y1;
    pyramid_pixel({std::min(e.north, MERCATOR_LIMIT), e.west}, z, x0, y0);
    pyramid_pixel({std::max(e.south, -MERCATOR_LIMIT), e.east}, z, x1, y1);
    int top = std::clamp((int)std::floor(y0 / PYRAMID_TILE), 0, count - 1);
    int bottom = std::clamp((int)std::floor(y1 / PYRAMID_TILE), 0, count - 1);
    std::vector<PyramidTile> tiles;
    for (int y = top; y <= bottom; y++)
        for (int x = (int)std::floor(x0 / PYRAMID_TILE); x <= (int)std::floor(x1 / PYRAMID_TILE); x++)
            tiles.push_back({z, x, y, ((x % count) + count) % count});
    return tiles;
}

bool parse_size(const std::string& text, double& metres, std::string& problem)
{
    problem = "--size takes a length from " + length_text(MIN_SIZE) + " to " + length_text(MAX_SIZE) +
              " with its unit, m or km (e.g. 20km or 5000m), not '" + text + "'";
    std::string t = trimmed_lower(text), unit;
    double v;
    if (!leading_number(t, v, unit))
        return false;
    unit = trimmed_lower(unit);
    if (unit == "km")
        v *= 1000;
    else if (unit != "m")
        return false;
    if (v < MIN_SIZE || v > MAX_SIZE)
        return false;
    metres = v;
    problem.clear();
    return true;
}

std::string describe(const LatLon& p)
{
    char buf[96];
    snprintf(buf, sizeof buf, "%.6g %s, %.6g %s", std::fabs(p.lat), p.lat < 0 ? "S" : "N", std::fabs(p.lon),
             p.lon < 0 ? "W" : "E");
    return buf;
}

std::string describe_length(double metres) { return length_text(metres); }

}  // namespace place
