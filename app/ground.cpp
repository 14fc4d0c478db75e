// SPDX-License-Identifier: MIT
// ground.cpp -- ground following on the plane of the cell under the camera.
#include "app/ground.h"

#include "common/shared.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"

// x limited to [lo, hi]
static float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// a row or column index limited to the cells
static int clamp_cell(int k) { return k < 0 ? 0 : (k > GRID_CELLS - 1 ? GRID_CELLS - 1 : k); }

float ground_height(float x, float y, float z)
{
    // Off the cells the ground continues as it is at the nearest point of
    // the border of the positions that truncate onto a cell: clamping
    // keeps the height continuous there and every table index in range.
    // Truncation toward zero puts -1 < x < 0 on cell 0, which is why the
    // low bound is -1 and not 0.
    Vector3 p = {clamp(x, -1.0f, (float)GRID_CELLS), y, clamp(z, -1.0f, (float)GRID_CELLS)};
    GridCell cell = grid_cell_of(p);
    Vector3 g = ground_intersect(p, clamp_cell(cell.row), clamp_cell(cell.col));
    return g.y + EYE_RISE - EYE_DROP;
}

void put_camera_on_ground() { camera.y = ground_height(camera.x, camera.y, camera.z); }

Vector3 ground_intersect(Vector3 p, int row, int col)
{
    Vector3 n = cell_normals[row * GRID_CELLS + col];
    float denom = vec_dot(n, {0.0f, -1.0f, 0.0f});
    Vector3 q = {(float)row, world_height(row, col), (float)col};
    // no height field: every normal is zero; stand on the corner's height
    if (denom == 0.0f)
        return {p.x, q.y, p.z};
    float t = (vec_dot(n, q) - vec_dot(n, p)) / denom;
    return vec_add(p, {0.0f, -t, 0.0f});
}
