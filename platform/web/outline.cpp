// SPDX-License-Identifier: MIT
// outline.cpp -- the edges of a primitive's front-facing polygons, as GL's line mode draws them.
#include "platform/web/outline.h"

#include "common/opengl.h"

bool outline_is_polygon(unsigned mode)
{
    return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUADS ||
           mode == GL_QUAD_STRIP || mode == GL_POLYGON;
}

void outline_multiply(const float a[16], const float b[16], float out[16])
{
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

void outline_transform(const float m[16], float x, float y, float z, float out[4])
{
    for (int row = 0; row < 4; row++)
        out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

bool outline_front_facing(const float a[4], const float b[4], const float c[4])
{
    // in double: the terms are products of three clip coordinates
    double det = (double)a[0] * ((double)b[1] * c[3] - (double)b[3] * c[1]) -
                 (double)a[1] * ((double)b[0] * c[3] - (double)b[3] * c[0]) +
                 (double)a[3] * ((double)b[0] * c[1] - (double)b[1] * c[0]);
    return det > 0.0;
}

// append the three edges of triangle (i, j, k) when it faces front; facing
// is judged on (fi, fj, fk), the order that decides a strip's winding
static int add_triangle(const float clip[][4], int i, int j, int k, int fi, int fj, int fk,
                        OutlineEdge* edges, int count)
{
    if (!outline_front_facing(clip[fi], clip[fj], clip[fk]))
        return count;
    edges[count++] = {i, j};
    edges[count++] = {j, k};
    edges[count++] = {k, i};
    return count;
}

// append the boundary of the planar polygon through the m vertices
// idx[0..m-1] when it faces front (judged on its first triangle, or on the
// next one when that is degenerate)
static int add_polygon(const float clip[][4], const int* idx, int m, OutlineEdge* edges, int count)
{
    bool front = false;
    for (int k = 1; k + 1 < m && !front; k++)
        front = outline_front_facing(clip[idx[0]], clip[idx[k]], clip[idx[k + 1]]);
    if (!front)
        return count;
    for (int k = 0; k < m; k++)
        edges[count++] = {idx[k], idx[(k + 1) % m]};
    return count;
}

// the polygons of the quad-based and polygon modes
static int add_quads(unsigned mode, int n, const float clip[][4], OutlineEdge* edges)
{
    int count = 0;
    if (mode == GL_POLYGON) {
        int idx[OUTLINE_MAX_VERTICES];
        for (int k = 0; k < n; k++)
            idx[k] = k;
        return n >= 3 ? add_polygon(clip, idx, n, edges, 0) : 0;
    }
    if (mode == GL_QUADS)
        for (int i = 0; i + 3 < n; i += 4) {
            int idx[4] = {i, i + 1, i + 2, i + 3};
            count = add_polygon(clip, idx, 4, edges, count);
        }
    if (mode == GL_QUAD_STRIP)
        for (int i = 0; i + 3 < n; i += 2) {
            int idx[4] = {i, i + 1, i + 3, i + 2};
            count = add_polygon(clip, idx, 4, edges, count);
        }
    return count;
}

int outline_edges(unsigned mode, int n, const float clip[][4], OutlineEdge edges[OUTLINE_MAX_EDGES])
{
    if (n > OUTLINE_MAX_VERTICES)
        n = OUTLINE_MAX_VERTICES;
    int count = 0;
    if (mode == GL_TRIANGLES)
        for (int i = 0; i + 2 < n; i += 3)
            count = add_triangle(clip, i, i + 1, i + 2, i, i + 1, i + 2, edges, count);
    else if (mode == GL_TRIANGLE_FAN)
        for (int i = 1; i + 1 < n; i++)
            count = add_triangle(clip, 0, i, i + 1, 0, i, i + 1, edges, count);
    else if (mode == GL_TRIANGLE_STRIP)
        for (int i = 0; i + 2 < n; i++) {
            // every second triangle of a strip winds the other way
            bool odd = (i & 1) != 0;
            count = add_triangle(clip, i, i + 1, i + 2, odd ? i + 1 : i, odd ? i : i + 1, i + 2, edges, count);
        }
    else
        count = add_quads(mode, n, clip, edges);
    return count;
}
