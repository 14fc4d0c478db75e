// SPDX-License-Identifier: MIT
// outline.h -- which edges a polygon drawn as lines shows, for one glBegin/glEnd primitive.
//
// The browser's GL emulation ignores glPolygonMode, so the web build draws
// the wireframe itself as GL_LINES.  GL draws, in line mode, the edges of
// each front-facing polygon that would have been filled: all three edges
// of every triangle of a list, strip or fan, only the boundary of a quad
// or polygon (not the diagonal it is split along), and nothing of a
// back-facing polygon, which the program culls.  This is that choice, with
// no GL in it.
#pragma once

constexpr int OUTLINE_MAX_VERTICES = 64;  // a node's fan has at most 10
constexpr int OUTLINE_MAX_EDGES = 3 * OUTLINE_MAX_VERTICES;

struct OutlineEdge {
    int a, b;  // vertex indices, in drawing order
};

// whether GL's polygon mode applies to primitives of this mode: the
// triangle, quad and polygon modes (lines and points are no polygons)
bool outline_is_polygon(unsigned mode);

// column-major 4 x 4 matrices, as glGetFloatv returns them: out = a * b
void outline_multiply(const float a[16], const float b[16], float out[16]);

// clip coordinates of (x, y, z, 1) under column-major matrix m
void outline_transform(const float m[16], float x, float y, float z, float out[4]);

// whether triangle a, b, c in clip coordinates is counter-clockwise on the
// screen (GL's default front face): the sign of the determinant of the
// (x, y, w) rows, which holds also when a corner lies behind the eye
bool outline_front_facing(const float a[4], const float b[4], const float c[4]);

// the edges GL's line mode draws for primitive `mode` (GL_TRIANGLES,
// GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_POLYGON)
// over n vertices at clip positions clip[0..n-1], front faces only, written
// to edges; returns how many.  Other modes give none.
int outline_edges(unsigned mode, int n, const float clip[][4], OutlineEdge edges[OUTLINE_MAX_EDGES]);
