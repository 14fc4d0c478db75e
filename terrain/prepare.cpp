// SPDX-License-Identifier: MIT
// prepare.cpp -- the terrain's one-time preparation, step after step.
#include "terrain/prepare.h"

#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"

void prepare_terrain()
{
    condition_shore();
    color_vertices();  // from the conditioned heights
    compute_lighting();
    bake_color_texture();
    tex_scale = 1.0f / 256.0f;
    lod_divisor = (float)(lod_detail * 20.0);
    build_lod_pyramid();
}
