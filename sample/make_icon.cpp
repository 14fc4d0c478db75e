// SPDX-License-Identifier: MIT
// make_icon.cpp -- the launcher icon: the sample island seen from straight above, as a 128 x 128 PNG.
//
// Usage: make_icon OUT.png
// The island is prepared by the program's own passes (shore, height colours,
// baked lighting); ground under the water plane gets the sample waves
// texture added the way the program blends it.  The PNG comes from our own
// writer (image_files/png_file), so nothing but our code makes it.
#include "sample/sample_terrain.h"
#include "common/bmp_layout.h"
#include "common/shared.h"
#include "image_files/file_bytes.h"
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

constexpr int ICON_SIZE = 128;
constexpr int VERTS_PER_PIXEL = GRID_CELLS / ICON_SIZE;  // each pixel averages 2 x 2 vertices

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

// the icon's pixels: north (the far side of the start view) at the top
std::vector<uint8_t> island_picture()
{
    const std::vector<uint8_t> waves = sample::waves_bmp();
    std::vector<uint8_t> rgb;
    for (int y = 0; y < ICON_SIZE; y++) {
        for (int x = 0; x < ICON_SIZE; x++) {
            Vector3 sum = {0, 0, 0};
            for (int k = 0; k < VERTS_PER_PIXEL * VERTS_PER_PIXEL; k++) {
                Vector3 c = seen_from_above(x * VERTS_PER_PIXEL + k % VERTS_PER_PIXEL,
                                            GRID_CELLS - y * VERTS_PER_PIXEL - k / VERTS_PER_PIXEL, waves);
                sum = vec_add(sum, c);
            }
            for (float v : {sum.x, sum.y, sum.z})
                rgb.push_back((uint8_t)std::min(255.0f, v * 255.0f / (VERTS_PER_PIXEL * VERTS_PER_PIXEL) + 0.5f));
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_icon OUT.png\n");
        return 2;
    }
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            height_map[row * GRID_VERTS + col] = sample::island_height(row, col);
    condition_shore();
    color_vertices();
    compute_lighting();

    if (!image_files::write_bytes(argv[1], png::file(ICON_SIZE, ICON_SIZE, island_picture()))) {
        fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
