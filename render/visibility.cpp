// visibility.cpp -- view offsets and the corner-based node visibility test.
#include "render/visibility.h"

#include "math/vecmath.h"
#include "terrain/lod.h"

ViewOffset view_offsets[GRID_VERTS * GRID_VERTS];

void update_view_offsets()
{
    GridCell cam = grid_cell_of({camera.x, camera.y, camera.z});
    Matrix3 m = rotation_matrix(0.0f, camera.yaw, 0.0f);  // pitch and roll play no part
    for (int row = 0; row < GRID_VERTS; row++) {
        for (int col = 0; col < GRID_VERTS; col++) {
            Vector3 d = {(float)(row - cam.row), 0.0f, (float)(col - cam.col)};
            Vector3 v = world_to_view(d, m);
            view_offsets[row * GRID_VERTS + col] = {v.x, v.z};
        }
    }
}

int vertex_in_view(int row, int col)
{
    ViewOffset o = view_offsets[row * GRID_VERTS + col];
    if (o.z < -NEAR_BOX_HALF)
        return 0;
    if (o.z < NEAR_BOX_HALF && o.x > -NEAR_BOX_HALF && o.x < NEAR_BOX_HALF)
        return 1;
    float a = atan2_deg(o.x, o.z);
    return a >= -VIEW_HALF_ANGLE && a <= VIEW_HALF_ANGLE;
}

void mark_visible_nodes()
{
    for (int level = LOD_ROOT_LEVEL; level >= 1; level--) {
        int count = lod_nodes_per_side(level) * lod_nodes_per_side(level);
        for (int k = 0; k < count; k++) {
            LodNode& node = lod_levels[level][k];
            int r = node.row, c = node.col, s = node.size;
            bool seen = vertex_in_view(r, c) || vertex_in_view(r + s, c) ||
                        vertex_in_view(r + s, c + s) || vertex_in_view(r, c + s);
            node.flags = seen ? NODE_VISIBLE : 0;  // the whole word: last frame's bits go
        }
    }
}
