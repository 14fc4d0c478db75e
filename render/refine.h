// SPDX-License-Identifier: MIT
// refine.h -- per-frame edge and quadrant refinement that keeps neighbours agreed.
#pragma once

#include "terrain/lod.h"

// decide edges 0..3 of node; each split is copied onto the neighbour
// across that edge (nullptr at the border of the grid)
void refine_edges(LodNode* node, LodNode* across0, LodNode* across1, LodNode* across2,
                  LodNode* across3);

// set the split bits of every visible node, level 1 up to level 5; with
// no pyramid built there is nothing to split and no flag changes
void refine_pyramid();

// the least midpoint depth at which an edge of this error (0..255) is no
// longer split by the error test, for the current lod_divisor: the test
// depth / lod_divisor < error is depth < split_threshold(error)
float split_threshold(int error);
