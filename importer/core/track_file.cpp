// SPDX-License-Identifier: MIT
// track_file.cpp -- the square round a track, its points in that square's grid, and the text of track.txt.
#include "importer/core/track_file.h"

#include "importer/core/text.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

constexpr double MARGIN_SHARE = 0.1;  // of the track's reach, on each side
constexpr double MIN_MARGIN = 200;    // metres: a few vertices beyond the ends even of a short walk
constexpr double ROUND[] = {1, 2, 3, 5};  // round figures of each power of ten
constexpr double MIDDLE = (place::VERTS - 1) / 2.0;  // the centre vertex's row and column

// a longitude brought within 180 degrees of `near`
double near_lon(double lon, double near)
{
    while (lon - near > 180)
        lon -= 360;
    while (lon - near < -180)
        lon += 360;
    return lon;
}

// the plane position (x east, y north, metres) of p in the azimuthal projection of centre, by
// Newton's steps on the projection's inverse (a few steps reach a millimetre within a square)
void earth_to_plane(const place::LatLon& centre, const place::LatLon& p, double& x, double& y)
{
    constexpr double METRES_PER_DEGREE = 111320.0;  // a first guess only: the steps correct it
    const double east_scale = METRES_PER_DEGREE * std::cos(p.lat * place::PI / 180);
    x = std::remainder(p.lon - centre.lon, 360.0) * east_scale;
    y = (p.lat - centre.lat) * METRES_PER_DEGREE;
    for (int step = 0; step < 12; step++) {
        place::LatLon q = place::plane_to_earth(centre, x, y);
        double dx = std::remainder(p.lon - q.lon, 360.0) * east_scale, dy = (p.lat - q.lat) * METRES_PER_DEGREE;
        x += dx;
        y += dy;
        if (std::hypot(dx, dy) < 1e-4)
            break;
    }
}

}  // namespace

double track_square_size(double half, double min_size, double max_size)
{
    double need = 2 * (half + std::max(MARGIN_SHARE * half, MIN_MARGIN));
    for (double power = 1; power <= max_size; power *= 10)
        for (double r : ROUND) {
            double size = r * power;
            if (size >= need && size >= min_size && size <= max_size)
                return size;
        }
    return 0;
}

bool square_round_track(const std::vector<place::LatLon>& points, place::Square& square, double& reach)
{
    double south = 90, north = -90, west = 1e9, east = -1e9;
    for (const place::LatLon& p : points) {
        double lon = near_lon(p.lon, points[0].lon);
        south = std::min(south, p.lat);
        north = std::max(north, p.lat);
        west = std::min(west, lon);
        east = std::max(east, lon);
    }
    square.centre = place::LatLon{(south + north) / 2, near_lon((west + east) / 2, 0)};
    reach = 0;
    for (const place::LatLon& p : points) {
        double x = 0, y = 0;
        earth_to_plane(square.centre, p, x, y);
        reach = std::max({reach, std::fabs(x), std::fabs(y)});
    }
    square.size = track_square_size(reach, place::MIN_SIZE, place::MAX_SIZE);
    return square.size > 0;
}

std::vector<GridPoint> track_in_grid(const std::vector<place::LatLon>& points, const place::Square& square)
{
    std::vector<GridPoint> grid;
    for (const place::LatLon& p : points) {
        double x = 0, y = 0;
        earth_to_plane(square.centre, p, x, y);
        grid.push_back(GridPoint{MIDDLE - y / place::spacing(square), MIDDLE + x / place::spacing(square)});
    }
    return grid;
}

std::vector<uint8_t> track_file(const std::vector<GridPoint>& points, const std::string& from)
{
    std::string text = "# track.txt -- a GPS track in world units, written by orvanel-import from " + from + "\n" +
                       "# x z: x the grid row (north to south), z the grid column (west to east), in the order walked\n";
    for (const GridPoint& p : points)
        text += fmt("%.6f %.6f\n", p.x, p.z);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace importer
