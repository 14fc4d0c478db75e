// SPDX-License-Identifier: MIT
// make_place_tiles.cpp -- write the synthetic Earth's tiles round 46.55 N, 7.98 E in the real names and layout, for the end-to-end test, the bench and the README's example.
//
//   make_place_tiles DIR [CELLS]
//
// DIR/glo30/ gets the four one-degree tiles 46..47 N, 7..8 E with CELLS
// rows a degree (default 360; 3600 as the real ones, with their 1024-cell
// blocks), DIR/terrarium/ the pyramid's tiles at zooms 9, 11 and 13 round
// 46.55 N, 7.98 E, as far as the 100, 20 and 5 km squares that take them reach,
// and its one tile at zoom 0, which tells the importer the pyramid is there.
// DIR/worldcover/v200/2021/map/ the land-cover tile of 45..48 N, 6..9 E:
// classes laid over the heights as the ground of such a place is (water,
// fields and a town low down, forest, pasture, rock, snow on the tops).
#include "tests/import/place_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// the synthetic land cover's class at a point: by height, with a town and fields on the low ground
int ground_class(double lat, double lon)
{
    double h = place_fixture::truth(lat, lon);
    double town = std::hypot((lat - 47.5) * 111, (lon - 8.28) * 75);  // km from a town centre
    bool fields = std::sin(lat * 400) * std::sin(lon * 300) > 0;  // a patchwork of plots a kilometre or two across
    if (h < 0)
        return 80;  // water
    if (h < 350)
        return town < 1.5 ? 50 : fields ? 40 : 30;
    return h < 1050 ? 10 : h < 1400 ? 30 : h < 1700 ? 60 : 70;
}

// write the tiles
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: make_place_tiles DIR [CELLS]\n");
        return 2;
    }
    std::string dir = argv[1];
    int cells = argc == 3 ? atoi(argv[2]) : place_fixture::CELLS;
    if (cells < 36 || cells > 3600) {
        fprintf(stderr, "make_place_tiles: CELLS is 36 .. 3600\n");
        return 2;
    }
    place_fixture::write_degree_tiles(dir + "/glo30", "10", 46, 47, 7, 8, cells);
    // each zoom round the centre, as far as the square it is chosen for reaches
    struct Zoom {
        int z;
        double lat, lon;  // degrees either side of the centre
    } zooms[] = {{9, 0.6, 0.9}, {11, 0.15, 0.22}, {13, 0.04, 0.06}};
    for (const Zoom& k : zooms)
        place_fixture::write_pyramid_tiles(dir + "/terrarium", k.z, 46.55 - k.lat, 46.55 + k.lat, 7.98 - k.lon,
                                           7.98 + k.lon);
    place_fixture::write_pyramid_tiles(dir + "/terrarium", 0, -85, 85, -180, 179);
    place_fixture::write_cover_tile(dir + "/worldcover", 45, 6, 2400, ground_class);
    return 0;
}
