// SPDX-License-Identifier: MIT
// prepare.cpp -- the terrain's one-time preparation, step after step.
#include "terrain/prepare.h"

#include "terrain/height_bounds.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/scale.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"

void (*terrain_rescaled)();

void prepare_terrain()
{
    if (heights_scaled) {
        // the bytes stay as read: the place's metres at its scale are conditioned instead
        scale_vertex_heights();
        condition_shore_heights();
    } else {
        condition_shore();
    }
    color_vertices();  // from the conditioned heights
    compute_lighting();
    bake_color_texture();
    tex_scale = 1.0f / 256.0f;
    lod_divisor = (float)(lod_detail * 20.0);
    build_lod_pyramid();
    if (heights_scaled)  // for the hidden-ground test, which only a place file's folder runs
        build_height_bounds();
}

void set_exaggeration(float x)
{
    if (!exaggeration_allowed(x))
        return;
    exaggeration = x;
    if (!heights_scaled)
        return;
    prepare_terrain();
    if (terrain_rescaled)
        terrain_rescaled();
}
