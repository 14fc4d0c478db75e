// SPDX-License-Identifier: MIT
// terrain.cpp -- the terrain's tables and the preparation order.
#include "terrain/terrain.h"

#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"

#include "common/opengl.h"

unsigned char height_map[GRID_VERTS * GRID_VERTS];
Vector3 vertex_colors[GRID_VERTS * GRID_VERTS];
float tex_scale;
float lod_divisor;
int lod_detail = 1;

void upload_texture(unsigned name, int wrap, int size, const unsigned char* texels)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // the default unpack alignment of 4 fits both our row lengths (384, 768)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
}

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
