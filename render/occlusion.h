// SPDX-License-Identifier: MIT
// occlusion.h -- ground that nearer ground hides, left out of the frame.
//
// Mountains drawn at their true height hide most of what lies behind
// them: seen from a valley, seven triangles in ten that the level of
// detail asks for end behind a nearer slope.  After refinement, each
// visible node whose whole square nearer drawn ground hides from the eye
// loses NODE_VISIBLE, so draw_node leaves it and its descendants out.
// The picture does not change: what is left out lies behind drawn
// triangles at every pixel (tests/e2e/check_hidden_ground.cpp compares
// the frames pixel for pixel).  Only for a folder with a place file
// (heights_scaled) and only while the terrain is drawn filled: a folder
// of the three files draws every visible node, call for call, as always.
//
// Owns hidden_ground_culling.
#pragma once

// false: nothing is left out (the tools that compare the frames with and
// without the test turn it off)
extern bool hidden_ground_culling;

// how many nodes the last frame left out (their descendants not counted)
extern int nodes_left_out;

// after refine_pyramid: clear NODE_VISIBLE on every visible node that lies
// wholly out of the view or that nearer drawn ground hides in every
// direction, counted in nodes_left_out.  Nothing while heights_scaled or
// hidden_ground_culling is false, nor in the wireframe (fill_mode 0), where
// nothing hides anything.
void cull_hidden_nodes();
