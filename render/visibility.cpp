// visibility.cpp -- view offsets and the corner-based node visibility test.
#include "render/visibility.h"

#include "math/vecmath.h"
#include "terrain/lod.h"

ViewOffset view_offsets[GRID_VERTS * GRID_VERTS];

// tan 36 and tan 40 degrees, each rounded away from 38: the shortcuts stay on the safe side
constexpr float WEDGE_SURELY_IN = 0.7265f;
constexpr float WEDGE_SURELY_OUT = 0.8391f;

// Node corners are the grid vertices of even row and column: 129 x 129 of them
constexpr int CORNER_SIDE = GRID_VERTS / 2 + 1;

// this frame's vertex_in_view of corner (2a, 2b), index a * CORNER_SIDE + b
static unsigned char corner_in_view[CORNER_SIDE * CORNER_SIDE];

void update_view_offsets()
{
    GridCell cam = grid_cell_of({camera.x, camera.y, camera.z});
    Matrix3 m = rotation_matrix(0.0f, camera.yaw, 0.0f);  // pitch and roll play no part

    // world_to_view((dx, 0, dz), m) is x' = (m3*dz + m4*dx) + m5*0 and
    // z' = (m0*dz + m1*dx) + m2*0: the products depend on the row or the
    // column alone, so form them once per row and column and only add per
    // vertex, in the same order, for the same floats
    float col_x[GRID_VERTS], col_z[GRID_VERTS];
    for (int col = 0; col < GRID_VERTS; col++) {
        float dz = (float)(col - cam.col);
        col_x[col] = m.m[3] * dz;
        col_z[col] = m.m[0] * dz;
    }
    float up_x = m.m[5] * 0.0f, up_z = m.m[2] * 0.0f;
    for (int row = 0; row < GRID_VERTS; row++) {
        float dx = (float)(row - cam.row);
        float row_x = m.m[4] * dx, row_z = m.m[1] * dx;
        ViewOffset* out = &view_offsets[row * GRID_VERTS];
        for (int col = 0; col < GRID_VERTS; col++)
            out[col] = {(col_x[col] + row_x) + up_x, (col_z[col] + row_z) + up_z};
    }
}

int vertex_in_view(int row, int col)
{
    ViewOffset o = view_offsets[row * GRID_VERTS + col];
    if (o.z < -NEAR_BOX_HALF)
        return 0;
    if (o.z < NEAR_BOX_HALF && o.x > -NEAR_BOX_HALF && o.x < NEAR_BOX_HALF)
        return 1;
    // Outside the box the wedge needs the angle.  Where it is plainly more
    // than 2 degrees inside or outside 38 the arc tangent cannot decide
    // otherwise, so it is only computed near the wedge's sides.
    float side = o.x < 0.0f ? -o.x : o.x;
    if (o.z < NEAR_BOX_HALF)  // beside or behind the box: 45 degrees or more
        return 0;
    if (side <= WEDGE_SURELY_IN * o.z)
        return 1;
    if (side >= WEDGE_SURELY_OUT * o.z)
        return 0;
    float a = atan2_deg(o.x, o.z);
    return a >= -VIEW_HALF_ANGLE && a <= VIEW_HALF_ANGLE;
}

void mark_visible_nodes()
{
    // every corner is shared by up to four nodes on each of five levels:
    // test each once
    for (int a = 0; a < CORNER_SIDE; a++)
        for (int b = 0; b < CORNER_SIDE; b++)
            corner_in_view[a * CORNER_SIDE + b] = (unsigned char)vertex_in_view(2 * a, 2 * b);

    for (int level = LOD_ROOT_LEVEL; level >= 1; level--) {
        int count = lod_nodes_per_side(level) * lod_nodes_per_side(level);
        for (int k = 0; k < count; k++) {
            LodNode& node = lod_levels[level][k];
            // corners in units of 2; an unbuilt (zero) record tests corner (0, 0)
            int a = node.row >> 1, b = node.col >> 1, s = node.size >> 1;
            const unsigned char* near_row = &corner_in_view[a * CORNER_SIDE];
            const unsigned char* far_row = &corner_in_view[(a + s) * CORNER_SIDE];
            bool seen = near_row[b] | far_row[b] | far_row[b + s] | near_row[b + s];
            node.flags = seen ? NODE_VISIBLE : 0;  // the whole word: last frame's bits go
        }
    }
}
