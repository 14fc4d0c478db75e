// SPDX-License-Identifier: MIT
// lighting.h -- vertex colours, cell normals, static vertex lighting and the baked terrain texture.
//
// Owns cell_normals, written once by compute_lighting and read by
// ground following for the rest of the run.
#pragma once

#include "common/shared.h"
#include "math/vecmath.h"

constexpr Vector3 LIGHT_DIR = {0.5774f, -0.5774f, 0.5774f};  // the way the light travels
constexpr float SHADE_AMBIENT = 0.4f;
constexpr float SHADE_DIFFUSE = 0.6f;
constexpr int TERRAIN_TEXTURE_SIZE = 256;

// unit normals in the grid frame, index row * GRID_CELLS + col
extern Vector3 cell_normals[GRID_CELLS * GRID_CELLS];

// every vertex's colour: from the colour file where one was read, else
// from its (conditioned) height byte through the ramp
void color_vertices();

// unit normal of the triangle a -> b -> c (right-hand rule)
Vector3 triangle_normal(Vector3 a, Vector3 b, Vector3 c);

// fill cell_normals from the world heights (world_height) and multiply vertex_colors by the shade
void compute_lighting();

// upload vertices 0..255 x 0..255 of vertex_colors as the TEX_TERRAIN image
void bake_color_texture();
