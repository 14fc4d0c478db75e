// SPDX-License-Identifier: MIT
// lighting.cpp -- vertex colours, normals, fixed directional lighting and the texture bake.
#include "terrain/lighting.h"

#include "terrain/extra_files.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"
#include "terrain/texture.h"

#include "common/opengl.h"

#include <vector>

Vector3 cell_normals[GRID_CELLS * GRID_CELLS];

// vertex k's colour from the colour file, bytes to 0..1
static Vector3 file_color(int k)
{
    const unsigned char* c = &file_colors[3 * k];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

void color_vertices()
{
    if (has_file_colors) {
        for (int k = 0; k < GRID_VERTS * GRID_VERTS; k++)
            vertex_colors[k] = file_color(k);
        return;
    }
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            vertex_colors[row * GRID_VERTS + col] = height_color(height_map[row * GRID_VERTS + col]);
}

Vector3 triangle_normal(Vector3 a, Vector3 b, Vector3 c)
{
    Vector3 e1 = vec_sub(b, a);
    Vector3 e2 = vec_sub(c, b);
    Vector3 u1 = vec_div(e1, vec_length(e1));
    Vector3 u2 = vec_div(e2, vec_length(e2));
    float angle = acos_deg(vec_dot(u1, u2));
    Vector3 n = vec_cross(u1, u2);
    // |u1 x u2| is the sine of the angle: this makes n unit length
    float s = sin_deg(angle);
    return {n.x / s, n.y / s, n.z / s};
}

// grid-frame point of vertex (row, col)
static Vector3 grid_point(int row, int col)
{
    return {(float)row, world_height(row, col), (float)col};
}

// the shade of vertex (r, c) from the mean normal of the cells around it
static float vertex_shade(int r, int c)
{
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    int count = 0;
    if (r >= 1 && c <= GRID_CELLS - 1) {
        sum = vec_add(sum, cell_normals[(r - 1) * GRID_CELLS + c]);
        count++;
    }
    if (r <= GRID_CELLS - 1 && c <= GRID_CELLS - 1) {
        sum = vec_add(sum, cell_normals[r * GRID_CELLS + c]);
        count++;
    }
    if (r <= GRID_CELLS - 1 && c >= 1) {
        sum = vec_add(sum, cell_normals[r * GRID_CELLS + c - 1]);
        count++;
    }
    if (r >= 1 && c >= 1) {
        sum = vec_add(sum, cell_normals[(r - 1) * GRID_CELLS + c - 1]);
        count++;
    }
    // every vertex touches at least one cell, so count is never 0
    Vector3 avg = vec_scale(sum, 1.0f / (float)count);
    float facing = -vec_dot(avg, LIGHT_DIR);
    if (facing < 0.0f)
        facing = 0.0f;
    return facing * SHADE_DIFFUSE + SHADE_AMBIENT;
}

void compute_lighting()
{
    // one normal per cell, from the triangle (r, c), (r, c + 1), (r + 1, c + 1)
    for (int r = 0; r < GRID_CELLS; r++)
        for (int c = 0; c < GRID_CELLS; c++)
            cell_normals[r * GRID_CELLS + c] =
                triangle_normal(grid_point(r, c), grid_point(r, c + 1), grid_point(r + 1, c + 1));

    // shade each vertex by the mean normal of the cells around it
    for (int r = 0; r < GRID_VERTS; r++)
        for (int c = 0; c < GRID_VERTS; c++) {
            float shade = vertex_shade(r, c);
            Vector3& color = vertex_colors[r * GRID_VERTS + c];
            color = {color.x * shade, color.y * shade, color.z * shade};
        }
}

// a colour channel in 0..1 as a byte
static unsigned char channel_byte(float v)
{
    int b = (int)(v * 256.0f);
    return (unsigned char)(b > 255 ? 255 : b);
}

void bake_color_texture()
{
    std::vector<unsigned char> texels(TERRAIN_TEXTURE_SIZE * TERRAIN_TEXTURE_SIZE * 3);
    unsigned char* out = texels.data();
    // columns outer: texel (s = row, t = col) holds vertex (row, col)
    for (int c = 0; c < TERRAIN_TEXTURE_SIZE; c++) {
        for (int r = 0; r < TERRAIN_TEXTURE_SIZE; r++) {
            Vector3 color = vertex_colors[r * GRID_VERTS + c];
            *out++ = channel_byte(color.x);
            *out++ = channel_byte(color.y);
            *out++ = channel_byte(color.z);
        }
    }

    upload_texture(textures[TEX_TERRAIN], GL_CLAMP, TERRAIN_TEXTURE_SIZE, texels.data());
}
