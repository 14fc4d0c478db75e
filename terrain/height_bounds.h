// SPDX-License-Identifier: MIT
// height_bounds.h -- the lowest and highest world height under every node of the pyramid.
//
// Every triangle drawn for a node has its corners on grid vertices inside
// the node's square, so the surface drawn there lies between the lowest
// and the highest of those vertices, whatever the level of detail: the
// bounds that the renderer's hidden-ground test (render/occlusion.h)
// stands on.  Owns the bounds tables; built by prepare_terrain after the
// pyramid, from world_height.
#pragma once

#include "terrain/lod.h"

// the least and the greatest world height of the vertices in a node's
// square, and of its fan's nine points alone (centre, corners, midpoints):
// all that a node draws when none of its quadrants is refined
struct HeightBounds {
    float low, high;
    float fan_low, fan_high;
};

// the bounds of every node, by level as lod_levels holds the nodes (entry 0 unused)
extern HeightBounds* const height_bounds_levels[LOD_LEVEL_COUNT + 1];

// every node's bounds from the world heights, finest level first
void build_height_bounds();

// the bounds of node, a record of the built pyramid
const HeightBounds& node_height_bounds(const LodNode& node);
