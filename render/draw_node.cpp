// SPDX-License-Identifier: MIT
// draw_node.cpp -- immediate-mode triangle fans from the frame's split bits.
//
// A node is a fan round its centre through the rim corner 0, mid 0,
// corner 1, ... mid 3 (counter-clockwise seen from above), with the
// midpoints the split bits call for.  A refined quadrant is handed to
// its child: the fan is closed before it and reopened after it, starting
// at the rim point shared with that quadrant, so no fan stays open
// across a recursive call and every shared point is a fan vertex.
#include "render/draw_node.h"

#include "common/shared.h"
#include "terrain/terrain.h"

#include "common/opengl.h"

void emit_grid_point(int r, int c)
{
    glTexCoord2f(r * tex_scale, c * tex_scale);
    glVertex3f((float)r, world_height(r, c), (float)-c);
}

// point table[k] of node
static void emit_rim(const LodNode& node, const int table[4][2], int k)
{
    int half = node.size >> 1;
    emit_grid_point(node.row + table[k][0] * half, node.col + table[k][1] * half);
}

// quadrant q by its child, when there is one and it is in view
static void draw_child(const LodNode& node, int q)
{
    int level = node.level;
    if (level < 2 || level > LOD_ROOT_LEVEL)  // level 1 has no children
        return;
    const LodNode& child = lod_child(level, node.row / node.size, node.col / node.size, q);
    if (child.flags & NODE_VISIBLE)
        draw_node(child);
}

void draw_node(const LodNode& node)
{
    if (node.size == 0)  // pyramid never built: don't divide by zero
        return;
    int half = node.size >> 1;
    uint16_t flags = node.flags;
    bool fan_open = false;

    for (int q = 0; q < 4; q++) {
        if (flags & child_split_bit(q)) {
            if (fan_open) {
                glEnd();
                fan_open = false;
            }
            draw_child(node, q);
            continue;
        }
        if (!fan_open) {
            glBegin(GL_TRIANGLE_FAN);
            fan_open = true;
            emit_grid_point(node.row + half, node.col + half);
            int prev = (q + 3) & 3;
            if (flags & (child_split_bit(prev) | edge_split_bit(prev)))
                emit_rim(node, EDGE_MIDPOINT, prev);
            else if (q == 0)
                emit_rim(node, NODE_CORNER, 3);  // the rim closes at corner 3
        }
        emit_rim(node, NODE_CORNER, q);
        if (flags & (child_split_bit((q + 1) & 3) | edge_split_bit(q)))
            emit_rim(node, EDGE_MIDPOINT, q);
        if (q == 3) {
            glEnd();
            fan_open = false;
        }
    }
}
