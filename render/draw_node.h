// SPDX-License-Identifier: MIT
// draw_node.h -- a node and its refined descendants as triangle fans.
#pragma once

#include "terrain/lod.h"

// emit node's fans and recurse into refined quadrants with visible
// children; opens and closes its own primitives, draws nothing for an
// unbuilt (size 0) record
void draw_node(const LodNode& node);

// glTexCoord2f then glVertex3f of grid point (r, c): s and t from the row
// and column, world x = row, y = height, z = -column
void emit_grid_point(int r, int c);
