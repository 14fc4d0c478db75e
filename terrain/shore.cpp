// SPDX-License-Identifier: MIT
// shore.cpp -- shore conditioning and the height colour ramp.
#include "terrain/shore.h"

#include "common/shared.h"
#include "terrain/terrain.h"

void condition_shore()
{
    // rows and columns 0..254 only: row 256 and column 256 keep the file's heights
    for (int row = 0; row < GRID_CELLS - 1; row++) {
        for (int col = 0; col < GRID_CELLS - 1; col++) {
            unsigned char* corner[4] = {
                &height_map[row * GRID_VERTS + col],
                &height_map[(row + 1) * GRID_VERTS + col],
                &height_map[row * GRID_VERTS + col + 1],
                &height_map[(row + 1) * GRID_VERTS + col + 1],
            };
            unsigned a = *corner[0];
            int low = 0;
            for (unsigned char* h : corner)
                if (*h <= SHORE_HEIGHT)
                    low++;

            if (low == 4) {
                // sea floor: a >> 4 is 0 since a <= 5
                *corner[0] = (unsigned char)(a >> 2);
                *corner[1] = *corner[2] = *corner[3] = (unsigned char)(a >> 4);
            } else if (low > 0) {
                // shore: lift what lies below the water line to just above it
                for (unsigned char* h : corner)
                    if (*h < SHORE_HEIGHT)
                        *h = SHORE_HEIGHT;
            }
        }
    }
}

void condition_shore_heights()
{
    if (!water_shown)
        return;  // no sea: no shore
    const float shore = water_level + SHORE_LIFT, sea_floor = water_level - SEA_FLOOR_DEPTH;
    for (int row = 0; row < GRID_CELLS - 1; row++) {
        for (int col = 0; col < GRID_CELLS - 1; col++) {
            float* corner[4] = {
                &vertex_heights[row * GRID_VERTS + col],
                &vertex_heights[(row + 1) * GRID_VERTS + col],
                &vertex_heights[row * GRID_VERTS + col + 1],
                &vertex_heights[(row + 1) * GRID_VERTS + col + 1],
            };
            int low = 0;
            for (float* h : corner)
                low += *h <= shore;
            for (float* h : corner) {
                if (low == 4)
                    *h = sea_floor;  // sea floor, flat under the water
                else if (low > 0 && low < 4 && *h < shore)
                    *h = shore;  // shore: lifted just above the water
            }
        }
    }
}

// a * (1 - t) + b * t per channel, in double precision
static Vector3 blend(Vector3 a, Vector3 b, double t)
{
    return {(float)(a.x * (1.0 - t) + b.x * t), (float)(a.y * (1.0 - t) + b.y * t),
            (float)(a.z * (1.0 - t) + b.z * t)};
}

Vector3 height_color(unsigned char height)
{
    unsigned h = height;
    if (h <= 5)
        return COLOR_LOW;
    if (h < 12)
        return blend(COLOR_LOW, COLOR_MID, (h - 5) * (1.0f / 7.0f));
    if (h < 120)
        return COLOR_MID;
    if (h < 150)
        return blend(COLOR_MID, COLOR_HIGH, (h - 120) * (1.0f / 30.0f));
    return COLOR_HIGH;
}
