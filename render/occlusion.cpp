// SPDX-License-Identifier: MIT
// occlusion.cpp -- ground out of the view or below the horizon of nearer ground, left out of the frame.
//
// Seen from the eye, a direction on the ground plane (an azimuth) and a
// slope (rise over horizontal distance) name a line of sight.  A height
// field is a surface over the ground plane, so a point of it is hidden
// when, in the vertical plane of its azimuth, nearer drawn surface rises
// above its line of sight.  The camera's pitch plays no part in that.
//
// The full turn is cut into HORIZON_SLICES slices of azimuth.  For each,
// the horizon is a slope below which every line of sight of the slice is
// known to meet drawn ground before the nodes still to be tested.  The
// steps, and the function that does each:
//   1. Nodes nearest first: buckets of the horizontal distance from the
//      eye to a node's square, BUCKET_WIDTH each, filled with the visible
//      roots and emptied in order; a node kept brings in its refined,
//      visible children (push_children).  A child's square lies in its
//      parent's, so no child is nearer than its parent: it falls in the
//      same bucket or a farther one.
//   2. Out of the view: a node whose box (its square, from its lowest to
//      its highest vertex, terrain/height_bounds.h) lies wholly outside
//      one of the view's side, top, bottom or near planes draws nothing
//      (outside_view).  Its square is a hole in the ground, so it hides
//      nothing either.
//   3. Hidden: a node is hidden when in every slice its square touches
//      the horizon lies above the steepest line of sight to any point of
//      it: its highest drawn vertex over its nearest distance when above
//      the eye, over its farthest when below (is_hidden).
//   4. A kept node then hides in its turn, by the squares its own fan
//      covers: the whole square when it refines no quadrant (the lowest
//      of the fan's nine points bounds its triangles from below), else
//      each quadrant it does not refine (bounded by the fan's points at
//      that quadrant's corner, quadrant_low).  A line of sight crossing
//      such a square below that lowest point, over the farthest distance
//      (the nearest, below the eye), meets drawn ground there.  That is
//      true of every line of sight in the slices wholly inside the
//      square's span; a slice it covers in part is gathered with the
//      parts its neighbours cover, and raised once they span it
//      (render/horizon.h).  It holds only for what lies beyond the whole
//      square, so the square waits in a bucket of its farthest distance
//      until every node nearer than that bucket's end has been tested
//      (raise_by_bucket).  A node that the near plane may clip hides
//      nothing (beyond_near_plane).  A node hidden later under a kept one
//      leaves no hole that matters: what hides it hides every line of
//      sight that passes under it.
// The slices and their parts are render/horizon.h's.  Each comparison
// keeps a margin against rounding.  A node left out would have drawn no
// pixel: each of its lines of sight in view meets a drawn triangle nearer
// than it, whose colour the depth test keeps; tests/e2e/check_hidden_ground.cpp
// holds frames drawn with and without the test to the same pixels.
#include "render/occlusion.h"

#include "common/shared.h"
#include "math/vecmath.h"
#include "render/horizon.h"
#include "render/projection.h"
#include "terrain/height_bounds.h"
#include "terrain/lod.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>

bool hidden_ground_culling = true;
int nodes_left_out;

namespace {

constexpr double SLOPE_MARGIN = 1e-4;  // the slopes' rounding, many times over
constexpr double PLANE_MARGIN = 1e-3;  // world units beyond a plane of the view
constexpr double EYE_CLEARANCE = 1e-3;  // a square nearer than this holds the eye

// the eye of this frame: position in the grid frame, and the rows of the
// view's rotation over world offsets (x = row, y = height, z = -column)
struct Eye {
    double row, col, height;
    double depth[3];     // distance in front
    double sides[4][3];  // inward normals of the four side planes: left, right, bottom, top
};

// what the eye makes of a square: distances and the span of azimuths
struct Footprint {
    double first, last;       // azimuths (turn_angle), first <= last < first + TURN / 2
    float nearest, farthest;  // horizontal, from the eye to the square, rounded down and up
    bool outside;             // false: the square holds the eye, and nothing else is set
};

// a box in world terms, by its centre and half extents
struct Box {
    double centre[3], half[3];
};

// a node to test, or a square of one waiting to hide
struct Entry {
    Footprint f;
    LodNode* node;
    float low;  // of a square waiting to hide: the lowest point of its triangles
};

// Entries wait in buckets of distance, BUCKET_WIDTH each, as lists
// through next_entry (-1 ends one): the nodes to test by their nearest
// distance, the squares waiting to hide by their farthest.  Every node is
// tested at most once; a finest one has one square, any other at most
// three (it refines a quadrant, or it would be one).
constexpr double BUCKET_WIDTH = 0.5;
constexpr int BUCKETS = 1024;  // 512 units, beyond the grid's farthest corner from any eye over it
constexpr int FINEST_NODES = 128 * 128;
constexpr int ENTRIES = LOD_NODE_COUNT + FINEST_NODES + 3 * (LOD_NODE_COUNT - FINEST_NODES);
Entry entries[ENTRIES];
int next_entry[ENTRIES], entry_count;
int to_test[BUCKETS], waiting[BUCKETS];

// the eye and its view rotation, from the camera (app/window's view
// transform: the yaw about y, then minus the pitch about x)
Eye eye_of_camera()
{
    double p = camera.pitch * DEG_TO_RAD, y = camera.yaw * DEG_TO_RAD;
    double sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y);
    const double side[3] = {cy, 0.0, sy}, up[3] = {-sp * sy, cp, sp * cy};  // view x and view y
    Eye eye = {camera.x, camera.z, camera.y, {cp * sy, sp, -cp * cy}, {}};
    double ty = std::tan(FIELD_OF_VIEW / 2.0 * DEG_TO_RAD), tx = ty * view_aspect;
    for (int k = 0; k < 4; k++) {
        const double* across = k < 2 ? side : up;
        double t = k < 2 ? tx : ty, s = k & 1 ? 1.0 : -1.0;
        for (int i = 0; i < 3; i++)
            eye.sides[k][i] = t * eye.depth[i] - s * across[i];  // inside: s * across <= t * depth
    }
    return eye;
}

// the box over node's square between its lowest and highest vertex
Box box_of(const LodNode& node)
{
    const HeightBounds& b = node_height_bounds(node);
    double half = node.size / 2.0;
    return {{node.row + half, (b.low + b.high) / 2.0, -(node.col + half)}, {half, (b.high - b.low) / 2.0, half}};
}

// the greatest (sign 1) or least (sign -1) of n . (p - eye) over the box
double box_extreme(const double n[3], const Box& box, const Eye& eye, double sign)
{
    double eye_world[3] = {eye.row, eye.height, -eye.col}, v = 0.0;
    for (int i = 0; i < 3; i++)
        v += n[i] * (box.centre[i] - eye_world[i]) + sign * std::fabs(n[i]) * box.half[i];
    return v;
}

// step 2: the box wholly beyond one plane of the view: a side, the top, the bottom or the near plane
bool outside_view(const Box& box, const Eye& eye)
{
    for (int k = 0; k < 4; k++)
        if (box_extreme(eye.sides[k], box, eye, 1.0) < -PLANE_MARGIN)
            return true;
    return box_extreme(eye.depth, box, eye, 1.0) < NEAR_PLANE - PLANE_MARGIN;
}

// step 4: no point of the box nearer in depth than the near plane
bool beyond_near_plane(const Box& box, const Eye& eye) { return box_extreme(eye.depth, box, eye, -1.0) >= NEAR_PLANE; }

// the square of side size at (row, col) as the eye sees it
Footprint footprint_at(double row, double col, double size, const Eye& eye)
{
    double r0 = row - eye.row, r1 = row + size - eye.row, c0 = col - eye.col, c1 = col + size - eye.col;
    double dr = std::max({r0, -r1, 0.0}), dc = std::max({c0, -c1, 0.0});
    double nearest = std::sqrt(dr * dr + dc * dc);
    if (nearest < EYE_CLEARANCE)
        return {0.0, 0.0, 0.0f, 0.0f, false};
    double centre = turn_angle((r0 + r1) / 2, (c0 + c1) / 2), lo = 0.0, hi = 0.0, far = 0.0;
    for (int k = 0; k < 4; k++) {
        double r = k & 1 ? r1 : r0, c = k & 2 ? c1 : c0;
        far = std::max(far, r * r + c * c);
        double a = turn_angle(r, c) - centre;  // within a half turn of the centre
        a = a >= TURN / 2 ? a - TURN : a < -TURN / 2 ? a + TURN : a;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    // as floats, the nearest no farther and the farthest no nearer: every slope
    // and bucket made of them errs on the side of drawing
    return {centre + lo, centre + hi, std::nextafter((float)nearest, 0.0f), std::nextafter((float)std::sqrt(far), INFINITY), true};
}

// node's square, or quadrant q's
Footprint footprint_of(const LodNode& node, int q, const Eye& eye)
{
    if (q < 0)
        return footprint_at(node.row, node.col, node.size, eye);
    int half = node.size / 2;
    return footprint_at(node.row + NODE_CORNER[q][0] * half / 2, node.col + NODE_CORNER[q][1] * half / 2, half, eye);
}

// the slope from the eye to height h at whichever of the distances makes it steepest (or least steep)
double slope_to(double h, const Eye& eye, const Footprint& f, bool steepest)
{
    double rise = h - eye.height;
    return rise / ((rise >= 0) == steepest ? f.nearest : f.farthest);
}

// the highest node draws: its fan's points when it refines no quadrant, else anything in its square
float drawn_high(const LodNode& node)
{
    const HeightBounds& b = node_height_bounds(node);
    return node.flags & CHILD_SPLIT_MASK ? b.high : b.fan_high;
}

// step 3
bool is_hidden(const LodNode& node, const Footprint& f, const Eye& eye)
{
    return horizon_above(f.first, f.last, slope_to(drawn_high(node), eye, f, true) + SLOPE_MARGIN);
}

// the bucket of a distance
int bucket_of(double distance) { return std::min(BUCKETS - 1, (int)(distance / BUCKET_WIDTH)); }

// one entry into the bucket of distance of buckets[]
void push(int* buckets, double distance, const Entry& e)
{
    int b = bucket_of(distance);
    entries[entry_count] = e;
    next_entry[entry_count] = buckets[b];
    buckets[b] = entry_count++;
}

// an entry out of bucket b of buckets[], which must hold one
const Entry& pop(int* buckets, int b)
{
    int k = buckets[b];
    buckets[b] = next_entry[k];
    return entries[k];
}

// step 1: the refined quadrants' children in view, into the buckets of nodes to test
void push_children(const LodNode& node, const Eye& eye)
{
    if (node.level < 2)
        return;
    for (int q = 0; q < 4; q++) {
        LodNode& child = lod_child(node.level, node.row / node.size, node.col / node.size, q);
        if ((node.flags & child_split_bit(q)) && (child.flags & NODE_VISIBLE)) {
            Footprint f = footprint_of(child, -1, eye);
            push(to_test, f.nearest, {f, &child, 0.0f});
        }
    }
}

// is the midpoint of node's edge k a point of its fan? (draw_node: the
// edge is split, or a quadrant it touches, k or k + 1, is refined)
bool midpoint_drawn(const LodNode& node, int k)
{
    return node.flags & (edge_split_bit(k) | child_split_bit(k) | child_split_bit((k + 1) & 3));
}

// point table[k] of node's fan, its world height
float fan_point(const LodNode& node, const int table[4][2], int k)
{
    int half = node.size / 2;
    return world_height(node.row + table[k][0] * half, node.col + table[k][1] * half);
}

// The lowest corner of the fan's triangles over quadrant q, which it does
// not refine: the centre, corner q, the midpoints of the two edges at
// corner q, and, where a midpoint is not drawn, the corner beyond it
// (the triangle from the centre runs along the whole edge)
double quadrant_low(const LodNode& node, int q)
{
    int before = (q + 3) & 3, after = (q + 1) & 3, half = node.size / 2;
    double low = std::min({world_height(node.row + half, node.col + half), fan_point(node, NODE_CORNER, q),
                           fan_point(node, EDGE_MIDPOINT, before), fan_point(node, EDGE_MIDPOINT, q)});
    if (!midpoint_drawn(node, before))
        low = std::min(low, (double)fan_point(node, NODE_CORNER, before));
    if (!midpoint_drawn(node, q))
        low = std::min(low, (double)fan_point(node, NODE_CORNER, after));
    return low;
}

// step 4: the squares node draws itself into the buckets of those waiting to hide:
// the whole when it refines no quadrant, else each quadrant it does not refine
void push_own_squares(LodNode& node, const Box& box, const Eye& eye)
{
    if (!beyond_near_plane(box, eye))
        return;
    if (!(node.flags & CHILD_SPLIT_MASK)) {
        Footprint f = footprint_of(node, -1, eye);
        if (f.outside)
            push(waiting, f.farthest, {f, &node, node_height_bounds(node).fan_low});
        return;
    }
    for (int q = 0; q < 4; q++) {
        if (node.flags & child_split_bit(q))
            continue;
        Footprint f = footprint_of(node, q, eye);
        if (f.outside)
            push(waiting, f.farthest, {f, &node, (float)quadrant_low(node, q)});
    }
}

// step 4's wait: every square of bucket b raises the horizon by its fan's lowest point
void raise_by_bucket(int b, const Eye& eye)
{
    while (waiting[b] >= 0) {
        const Entry& e = pop(waiting, b);
        raise_horizon(e.f.first, e.f.last, slope_to(e.low, eye, e.f, false) - SLOPE_MARGIN);
    }
}

// the visible roots into the buckets of nodes to test, the horizon at its lowest
void start_frame(const Eye& eye)
{
    reset_horizon();
    std::fill(to_test, to_test + BUCKETS, -1);
    std::fill(waiting, waiting + BUCKETS, -1);
    entry_count = 0;
    int n = lod_nodes_per_side(LOD_ROOT_LEVEL);
    for (int i = 0; i < n * n; i++) {
        LodNode& root = lod_levels[LOD_ROOT_LEVEL][i];
        if (root.flags & NODE_VISIBLE) {
            Footprint f = footprint_of(root, -1, eye);
            push(to_test, f.nearest, {f, &root, 0.0f});
        }
    }
}

}  // namespace

void cull_hidden_nodes()
{
    nodes_left_out = 0;
    if (!heights_scaled || fill_mode == 0 || !hidden_ground_culling || !lod_pyramid_built())
        return;
    Eye eye = eye_of_camera();
    start_frame(eye);
    int left_out = 0;
    for (int b = 0; b < BUCKETS; b++) {
        // what lies wholly nearer than this bucket's nodes hides them; a
        // node's children and squares fall in its bucket or a farther one
        if (b > 0)
            raise_by_bucket(b - 1, eye);
        while (to_test[b] >= 0) {
            Entry e = pop(to_test, b);
            Box box = box_of(*e.node);
            if (outside_view(box, eye) || (e.f.outside && is_hidden(*e.node, e.f, eye))) {
                e.node->flags &= (uint16_t)~NODE_VISIBLE;
                left_out++;
                continue;
            }
            push_own_squares(*e.node, box, eye);
            push_children(*e.node, eye);
        }
    }
    nodes_left_out = left_out;
}
