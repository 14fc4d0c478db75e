// SPDX-License-Identifier: MIT
// shared.h -- the little state that every subsystem sees, beside the world's constants.
//
// Who writes what:
//   camera    written by app/ (start values in init_scene, moves in the
//             input and idle callbacks); read by render/ each frame.
//   fill_mode written by app/ (toggle_fill_mode, the F key); read by
//             render/, which leaves no hidden ground out of the wireframe.
//   textures  names created by app/ (init_scene) and deleted by app/
//             (release_textures); terrain/ uploads images into them,
//             render/ binds them.
#pragma once

#include "common/world.h"

// texture slots
constexpr int TEX_GROUND = 0;   // "ground.bmp"; loaded, never drawn
constexpr int TEX_WAVES = 1;    // "waves.bmp"; the water plane
constexpr int TEX_TERRAIN = 2;  // baked colour and lighting of the terrain
constexpr int TEX_COUNT = 3;

// The eye, in the grid frame: x = row, y = world height, z = column.
struct Camera {
    float x, y, z;
    float pitch;  // degrees, positive looks up, kept in [-90, 90]
    float yaw;    // degrees, positive turns toward +x, kept in [-180, 180]
    float roll;   // degrees, always 0
};

extern Camera camera;
extern int fill_mode;  // 1 filled (start), 0 wireframe; changed by toggle_fill_mode only
extern unsigned int textures[TEX_COUNT];  // GL texture names
