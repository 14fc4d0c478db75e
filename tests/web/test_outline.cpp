// SPDX-License-Identifier: MIT
// test_outline.cpp -- the edges GL's line mode shows for each kind of primitive, and facing with a corner behind the eye.
#include "platform/web/outline.h"

#include "common/opengl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Edges = std::vector<std::pair<int, int>>;

// the edges of mode over 2D screen points (w = 1)
Edges edges_of(unsigned mode, const std::vector<std::pair<float, float>>& points)
{
    // There is no bounds check here, so a case may hold at most OUTLINE_MAX_VERTICES points.
    float clip[OUTLINE_MAX_VERTICES][4];
    for (size_t k = 0; k < points.size(); k++) {
        clip[k][0] = points[k].first;
        clip[k][1] = points[k].second;
        clip[k][2] = 0.0f;
        clip[k][3] = 1.0f;
    }
    OutlineEdge out[OUTLINE_MAX_EDGES];
    int n = outline_edges(mode, (int)points.size(), clip, out);
    Edges edges;
    // Order and direction are kept, so the expected lists pin both: {2, 0} does not match {0, 2}.
    for (int k = 0; k < n; k++)
        edges.push_back({out[k].a, out[k].b});
    return edges;
}

struct PrimitiveCase {
    const char* what;
    unsigned mode;
    std::vector<std::pair<float, float>> points;  // on the screen, y up
    Edges expected;
};

TEST(Outline, EdgesOfEachPrimitiveFrontFacesOnly)
{
    // Edge numbers are positions in the whole point list. In the strip, triangle 1, 2, 3 is
    // clockwise as listed, yet counts as front because strips alternate their winding. In the quad
    // with three corners in a line, triangle 0, 1, 2 has no area, so the facing comes from 0, 2,
    // 3.
    const PrimitiveCase cases[] = {
        {"a counter-clockwise fan: every triangle's three edges, the spokes too", GL_TRIANGLE_FAN,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{0, 1}, {1, 2}, {2, 0}, {0, 2}, {2, 3}, {3, 0}}},
        {"a clockwise fan is a back face: nothing", GL_TRIANGLE_FAN, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}},
        {"a quad: its boundary, not the diagonal", GL_QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"two quads, the second clockwise", GL_QUADS,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {3, 1}, {3, 0}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"a quad whose first three corners are in a line: facing from the next triangle", GL_QUADS,
         {{0, 0}, {1, 0}, {2, 0}, {1, 1}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"a triangle list, front then back", GL_TRIANGLES, {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 1}, {1, 0}},
         {{0, 1}, {1, 2}, {2, 0}}},
        {"a strip: every second triangle winds the other way and still faces front", GL_TRIANGLE_STRIP,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{0, 1}, {1, 2}, {2, 0}, {1, 2}, {2, 3}, {3, 1}}},
        {"a quad strip: the boundary of each quad", GL_QUAD_STRIP, {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
         {{0, 1}, {1, 3}, {3, 2}, {2, 0}}},
        {"a polygon: its boundary", GL_POLYGON, {{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
        {"a triangle with no area shows nothing", GL_TRIANGLES, {{0, 0}, {1, 1}, {2, 2}}, {}},
        {"an unfinished triangle shows nothing", GL_TRIANGLES, {{0, 0}, {1, 0}}, {}},
        {"lines are not polygons", GL_LINES, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}},
    };
    for (const PrimitiveCase& c : cases)
        EXPECT_EQ(edges_of(c.mode, c.points), c.expected) << c.what;
}

TEST(Outline, PolygonModeAppliesToTrianglesQuadsAndPolygonsOnly)
{
    const struct {
        unsigned mode;
        bool polygon;
    } modes[] = {
        {GL_POINTS, false},        {GL_LINES, false},      {GL_LINE_LOOP, false},
        {GL_LINE_STRIP, false},    {GL_TRIANGLES, true},   {GL_TRIANGLE_STRIP, true},
        {GL_TRIANGLE_FAN, true},   {GL_QUADS, true},       {GL_QUAD_STRIP, true},
        {GL_POLYGON, true},
    };
    for (const auto& m : modes)
        EXPECT_EQ(outline_is_polygon(m.mode), m.polygon) << "mode 0x" << std::hex << m.mode;
}

TEST(Outline, TheLongestFanKeepsEveryEdge)
{
    // a full circle of OUTLINE_MAX_VERTICES - 1 rim points round a centre
    std::vector<std::pair<float, float>> fan = {{0, 0}};
    // Centre plus rim make exactly OUTLINE_MAX_VERTICES points, filling the clip array in edges_of
    // to its last row.
    for (int k = 0; k < OUTLINE_MAX_VERTICES - 1; k++) {
        // Growing angles run counter-clockwise with y up, so the triangles face front. The last
        // point stops one step short of the full circle and does not repeat the first.
        float a = 6.2831853f * k / (OUTLINE_MAX_VERTICES - 1);
        fan.push_back({std::cos(a), std::sin(a)});
    }
    Edges edges = edges_of(GL_TRIANGLE_FAN, fan);
    // A fan of V vertices has V - 2 triangles with three edges each; 5 vertices, for instance,
    // give 9 edges. Spokes shared by two triangles count twice.
    EXPECT_EQ(edges.size(), 3u * (OUTLINE_MAX_VERTICES - 2));
    // The fan is not closed back to its first rim point, so the final edge runs from the last rim
    // point to the centre.
    EXPECT_EQ(edges.back(), (std::pair<int, int>{OUTLINE_MAX_VERTICES - 1, 0}));
}

// gluPerspective's matrix, column-major
void perspective(float fovy_deg, float aspect, float near, float far, float m[16])
{
    // Dividing by 360 rather than 180 halves the angle while converting it to radians: 45 degrees
    // gives 1 / tan(22.5 degrees), about 2.414.
    float f = 1.0f / std::tan(fovy_deg * 3.14159265f / 360.0f);
    for (int k = 0; k < 16; k++)
        m[k] = 0.0f;
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    // Makes clip w equal to -z in eye space, so a point behind the eye (z > 0) gets a negative w.
    m[11] = -1.0f;
    m[14] = 2.0f * far * near / (near - far);
}

TEST(Outline, FacingHoldsWithACornerBehindTheEye)
{
    // ground 5.5 below the eye (as the camera rides), through the program's projection and a
    // view transform that lowers the world; the ground's upper side faces the eye
    float projection[16], modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -5.5f, 0, 1}, mvp[16];
    perspective(45.0f, 640.0f / 480.0f, 2.0f, 500.0f, projection);
    // Projection goes on the left, so points are lowered by the view before being projected.
    outline_multiply(projection, modelview, mvp);
    // Corners with z = 10 or z = 3 get w = -10 or -3. Dividing by such a w mirrors the point: (-1,
    // 0, 10) has clip y of about -13.3 and would land at +1.33, above the horizon, although it is
    // ground below the eye.
    struct {
        const char* what;
        float corners[3][3];  // world points, counter-clockwise seen from above (normal +y)
    } cases[] = {
        {"all ahead", {{-1, 0, -10}, {1, 0, -10}, {0, 0, -30}}},
        {"two corners behind the eye", {{-1, 0, 10}, {1, 0, 10}, {0, 0, -30}}},
        {"one corner behind, one beside", {{-50, 0, -10}, {1, 0, 3}, {0, 0, -30}}},
    };
    for (const auto& c : cases) {
        float clip[3][4];
        // Clip coordinates are passed on undivided, with the sign of w intact for the facing test.
        for (int k = 0; k < 3; k++)
            outline_transform(mvp, c.corners[k][0], c.corners[k][1], c.corners[k][2], clip[k]);
        EXPECT_TRUE(outline_front_facing(clip[0], clip[1], clip[2])) << c.what;
        // Swapping two corners reverses the winding, so a test that simply answered true would
        // fail here.
        EXPECT_FALSE(outline_front_facing(clip[0], clip[2], clip[1])) << c.what << ", reversed";
    }
}

TEST(Outline, MatrixProductAndTransform)
{
    // translate by (1, 2, 3), then scale by 2: the product applies the right-hand matrix first
    float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Column-major storage puts the translation in elements 12 to 14.
    float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    float both[16], p[4];
    outline_multiply(scale, move, both);
    outline_transform(both, 1.0f, 1.0f, 1.0f, p);
    // (1, 1, 1) moves to (2, 3, 4) and then doubles to (4, 6, 8); the opposite order would give
    // (3, 4, 5).
    EXPECT_FLOAT_EQ(p[0], 4.0f);
    EXPECT_FLOAT_EQ(p[1], 6.0f);
    EXPECT_FLOAT_EQ(p[2], 8.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
}

}  // namespace
