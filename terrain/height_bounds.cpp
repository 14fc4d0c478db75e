// SPDX-License-Identifier: MIT
// height_bounds.cpp -- each node's lowest and highest vertex, level by level.
#include "terrain/height_bounds.h"

#include "common/shared.h"
#include "terrain/terrain.h"

#include <algorithm>

static HeightBounds bounds1[128 * 128];
static HeightBounds bounds2[64 * 64];
static HeightBounds bounds3[32 * 32];
static HeightBounds bounds4[16 * 16];
static HeightBounds bounds5[8 * 8];

HeightBounds* const height_bounds_levels[LOD_LEVEL_COUNT + 1] = {nullptr, bounds1, bounds2, bounds3, bounds4, bounds5};

// the least and the greatest of the 3 x 3 points of a node's fan: its
// first corner (row, col) and steps of half its size
static void fan_bounds(int row, int col, int half, float* low, float* high)
{
    *low = *high = world_height(row, col);
    for (int r = row; r <= row + 2 * half; r += half)
        for (int c = col; c <= col + 2 * half; c += half) {
            *low = std::min(*low, world_height(r, c));
            *high = std::max(*high, world_height(r, c));
        }
}

// the least and greatest of each three vertices of a grid row that a row of level-1 nodes spans
static void row_threes(int r, float low[128], float high[128])
{
    for (int j = 0; j < 128; j++) {
        float a = world_height(r, 2 * j), b = world_height(r, 2 * j + 1), c = world_height(r, 2 * j + 2);
        low[j] = std::min({a, b, c});
        high[j] = std::max({a, b, c});
    }
}

// every level-1 node from its 3 x 3 vertices, which are its fan's: the
// threes of its three rows, a row of nodes at a time
static void finest_bounds()
{
    float low[3][128], high[3][128];
    for (int i = 0; i < 128; i++) {
        for (int k = 0; k < 3; k++)
            row_threes(2 * i + k, low[k], high[k]);
        for (int j = 0; j < 128; j++) {
            HeightBounds& b = bounds1[i * 128 + j];
            b.low = b.fan_low = std::min({low[0][j], low[1][j], low[2][j]});
            b.high = b.fan_high = std::max({high[0][j], high[1][j], high[2][j]});
        }
    }
}

// node (i, j) of level 2..5 from its four children, whose squares make up its own
static HeightBounds merged_bounds(int level, int i, int j)
{
    const HeightBounds* finer = height_bounds_levels[level - 1];
    int n = lod_nodes_per_side(level - 1);
    HeightBounds b = finer[2 * i * n + 2 * j];
    for (int q = 1; q < 4; q++) {
        const HeightBounds& c = finer[(2 * i + QUADRANT_CHILD[q][0]) * n + 2 * j + QUADRANT_CHILD[q][1]];
        b.low = std::min(b.low, c.low);
        b.high = std::max(b.high, c.high);
    }
    int size = lod_node_size(level);
    fan_bounds(size * i, size * j, size / 2, &b.fan_low, &b.fan_high);
    return b;
}

void build_height_bounds()
{
    finest_bounds();
    for (int level = 2; level <= LOD_ROOT_LEVEL; level++) {
        int n = lod_nodes_per_side(level);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                height_bounds_levels[level][i * n + j] = merged_bounds(level, i, j);
    }
}

const HeightBounds& node_height_bounds(const LodNode& node)
{
    int n = lod_nodes_per_side(node.level);
    return height_bounds_levels[node.level][(node.row / node.size) * n + node.col / node.size];
}
