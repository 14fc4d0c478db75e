// SPDX-License-Identifier: MIT
// refine_internal.h -- refine.cpp's own steps, one node at a time and the threshold table, for its tests.
#pragma once

#include "terrain/lod.h"

// decide edges 0..3 of node; each split is copied onto the neighbour
// across that edge (nullptr at the border of the grid)
void refine_edges(LodNode* node, LodNode* across0, LodNode* across1, LodNode* across2,
                  LodNode* across3);

// the least midpoint depth at which an edge of this error (0..255) is not
// split by the error test, for the current lod_divisor: the test
// depth / lod_divisor < error is depth < split_threshold(error)
float split_threshold(int error);
