// terrain.cpp -- the terrain's tables and the preparation order.
#include "terrain/terrain.h"

#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"

unsigned char height_map[GRID_VERTS * GRID_VERTS];
Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
float tex_scale;
float lod_divisor;
int lod_detail = 1;

void color_vertices()
{
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            vertex_colors[row * GRID_VERTS + col] = height_color(height_map[row * GRID_VERTS + col]);
}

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
