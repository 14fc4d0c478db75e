// SPDX-License-Identifier: MIT
// make_icon.cpp -- the launcher icon: the sample island seen from straight above, as a 128 x 128 PNG or a Windows ICO.
//
// Usage: make_icon OUT.png | OUT.ico
// The island is prepared by the program's own passes (shore, height colours,
// baked lighting); ground under the water plane gets the sample waves
// texture added the way the program blends it.  The PNG comes from our own
// writer (image_files/png_file), so nothing but our code makes it; so does
// the ICO (image_files/ico_file), the island at the sizes Windows shows.
#include "sample/sample_terrain.h"
#include "common/bmp_layout.h"
#include "common/shared.h"
#include "image_files/file_bytes.h"
#include "image_files/ico_file.h"
#include "image_files/png_file.h"
#include "math/vecmath.h"
#include "terrain/lighting.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ICON_SIZE = 128;  // the PNG's: each pixel averages 2 x 2 vertices
// the ICO's, for Explorer's and the taskbar's views from small icons to extra large
constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 256};

// lit colour of vertex (row, col), with the water added where it covers the ground
Vector3 seen_from_above(int row, int col, const std::vector<uint8_t>& waves)
{
    Vector3 c = vertex_colors[row * GRID_VERTS + col];
    if (height_map[row * GRID_VERTS + col] * HEIGHT_SCALE >= WATER_LEVEL)
        return c;
    // the texture tiles every 10 units; the program blends with ONE, ONE_MINUS_SRC_COLOR
    const int t = sample::TEXTURE_SIZE;
    const uint8_t* bgr = &waves[BMP_HEADER_BYTES + ((col * t / 10) % t * t + (row * t / 10) % t) * BMP_BYTES_PER_PIXEL];
    float w[3] = {bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f};
    return {w[0] + c.x * (1 - w[0]), w[1] + c.y * (1 - w[1]), w[2] + c.z * (1 - w[2])};
}

// first grid step of pixel p of side pixels, each covering GRID_CELLS / side steps
int first_step(int p, int side) { return p * GRID_CELLS / side; }

// the icon's pixels, side x side, top row first: north (the far side of the
// start view) at the top, east to the right; each pixel averages the vertices it covers
std::vector<uint8_t> island_picture(int side)
{
    const std::vector<uint8_t> waves = sample::waves_bmp();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            Vector3 sum = {0, 0, 0};
            int n = 0;
            for (int down = first_step(y, side); down < first_step(y + 1, side); down++)
                for (int row = first_step(x, side); row < first_step(x + 1, side); row++, n++)
                    sum = vec_add(sum, seen_from_above(row, GRID_CELLS - down, waves));
            for (float v : {sum.x, sum.y, sum.z})
                rgb.push_back((uint8_t)std::min(255.0f, v * 255.0f / n + 0.5f));
        }
    }
    return rgb;
}

// the ICO: the island at each of ICO_SIZES
std::vector<uint8_t> ico_of_island()
{
    std::vector<ico::Picture> pictures;
    for (int side : ICO_SIZES)
        pictures.push_back({side, island_picture(side)});
    return ico::file(pictures);
}

// does name end in suffix?
bool ends_with(const std::string& name, const std::string& suffix)
{
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// prepare the sample island, then write the icon in the format its name asks for
int main(int argc, char** argv)
{
    if (argc != 2 || !(ends_with(argv[1], ".png") || ends_with(argv[1], ".ico"))) {
        fprintf(stderr, "usage: make_icon OUT.png | OUT.ico\n");
        return 2;
    }
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            height_map[row * GRID_VERTS + col] = sample::island_height(row, col);
    condition_shore();
    color_vertices();
    compute_lighting();

    const std::vector<uint8_t> icon = ends_with(argv[1], ".ico")
                                          ? ico_of_island()
                                          : png::file(ICON_SIZE, ICON_SIZE, island_picture(ICON_SIZE));
    if (!image_files::write_bytes(argv[1], icon)) {
        fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
