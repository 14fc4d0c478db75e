// SPDX-License-Identifier: MIT
// visibility.h -- per-frame view offsets of the grid and node visibility.
//
// Owns view_offsets, rewritten at the start of every frame.
#pragma once

#include "common/shared.h"

constexpr float NEAR_BOX_HALF = 20.0f;    // half-size of the box round the camera, cells
constexpr float VIEW_HALF_ANGLE = 38.0f;  // half-angle of the view wedge, degrees

// a grid vertex in camera terms on the ground plane
struct ViewOffset {
    float x;  // sideways, positive to the right of the heading
    float z;  // depth along the heading, positive in front
};

// index row * GRID_VERTS + col
extern ViewOffset view_offsets[GRID_VERTS * GRID_VERTS];

// rewrite view_offsets from the camera's grid vertex and yaw
void update_view_offsets();

// set every node's flags to exactly NODE_VISIBLE or 0 from its four corners
void mark_visible_nodes();
