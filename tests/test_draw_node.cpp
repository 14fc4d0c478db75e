// SPDX-License-Identifier: MIT
// test_draw_node.cpp -- the fans of one node and its refined quadrants, call by call.
#include "render/draw_node.h"

#include "common/shared.h"
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// distinct heights whose scaled value rounds differently in float and double for some
uint8_t fixture_height(int r, int c) { return (uint8_t)((r * 7 + c * 13) % 251); }

class DrawNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        support::fill_heights(fixture_height);
        build_lod_pyramid();
        tex_scale = 1.0f / 256.0f;
    }
};

std::string point_token(int r, int c) { return "(" + std::to_string(r) + "," + std::to_string(c) + ")"; }

// The recorded calls as tokens: "B" for glBegin(GL_TRIANGLE_FAN), "E" for
// glEnd, "(R,C)" for a point.  Every point must be the exact pair
// glTexCoord2f(R/256, C/256), glVertex3f(R, h*0.05, -C); anything else
// shows up under its own name so that a sequence compare fails.
Tokens decode()
{
    Tokens out;
    const std::vector<GlCall>& calls = standin::calls;
    for (size_t k = 0; k < calls.size(); k++) {
        std::string name = calls[k].name;
        if (name == "glBegin") {
            out.push_back(calls[k].arg[0] == GL_TRIANGLE_FAN ? "B" : "glBegin(other)");
        } else if (name == "glEnd") {
            out.push_back("E");
        } else if (name == "glTexCoord2f" && k + 1 < calls.size() &&
                   std::string(calls[k + 1].name) == "glVertex3f") {
            const GlCall& t = calls[k];
            const GlCall& v = calls[++k];
            int r = (int)v.arg[0], c = -(int)v.arg[2];
            bool exact = r >= 0 && r <= 256 && c >= 0 && c <= 256 && v.arg[0] == r && v.arg[2] == -c &&
                         (float)v.arg[1] == (float)(height_map[r * GRID_VERTS + c] * HEIGHT_SCALE) &&
                         (float)t.arg[0] == r / 256.0f && (float)t.arg[1] == c / 256.0f;
            out.push_back(exact ? point_token(r, c) : "inexact" + point_token(r, c));
        } else {
            out.push_back(name);
        }
    }
    return out;
}

// A node's sequence written with the names c, K0..K3, M0..M3, B, E and
// child0..child3; each childq is replaced by child(q).
Tokens expand(int row, int col, int size, const std::string& seq, const std::function<Tokens(int)>& child)
{
    int h = size / 2;
    auto named = [&](const std::string& w) -> std::string {
        if (w == "c")
            return point_token(row + h, col + h);
        const int corner[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
        const int mid[4][2] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
        int k = w[1] - '0';
        if (w[0] == 'K')
            return point_token(row + corner[k][0] * h, col + corner[k][1] * h);
        return point_token(row + mid[k][0] * h, col + mid[k][1] * h);
    };
    Tokens out;
    std::istringstream in(seq);
    std::string w;
    while (in >> w) {
        if (w == "B" || w == "E") {
            out.push_back(w);
        } else if (w.rfind("child", 0) == 0) {
            Tokens sub = child(w[5] - '0');
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            out.push_back(named(w));
        }
    }
    return out;
}

const char* const PLAIN_FAN = "B c K3 K0 K1 K2 K3 E";

// grid offset of quadrant q's child in units of half the parent's size
constexpr int QUAD_DR[4] = {0, 1, 1, 0}, QUAD_DC[4] = {0, 0, 1, 1};

Tokens no_child(int) { return {}; }

// a (row, col, size) node drawn as one plain fan
Tokens plain_fan(int row, int col, int size) { return expand(row, col, size, PLAIN_FAN, no_child); }

// the six worked sequences and the single-bit ones around them
struct Worked {
    const char* name;
    uint16_t bits;
    const char* seq;
};
const std::vector<Worked> WORKED = {
    {"none", 0, PLAIN_FAN},
    {"all four edge bits", EDGE_SPLIT_MASK, "B c M3 K0 M0 K1 M1 K2 M2 K3 M3 E"},
    {"CHILD_SPLIT_1 only", CHILD_SPLIT_1, "B c K3 K0 M0 E child1 B c M1 K2 K3 E"},
    {"CHILD_SPLIT_0 and CHILD_SPLIT_2", CHILD_SPLIT_0 | CHILD_SPLIT_2,
     "child0 B c M0 K1 M1 E child2 B c M2 K3 M3 E"},
    {"CHILD_SPLIT_0 and CHILD_SPLIT_3", CHILD_SPLIT_0 | CHILD_SPLIT_3, "child0 B c M0 K1 K2 M2 E child3"},
    {"all four child bits", CHILD_SPLIT_MASK, "child0 child1 child2 child3"},
    // the same with the edge bits a real frame adds: nothing changes
    {"CHILD_SPLIT_1 with its forced edges", CHILD_SPLIT_1 | EDGE_SPLIT_0 | EDGE_SPLIT_1,
     "B c K3 K0 M0 E child1 B c M1 K2 K3 E"},
    {"CHILD_SPLIT_0 and CHILD_SPLIT_3 with their forced edges",
     CHILD_SPLIT_0 | CHILD_SPLIT_3 | EDGE_SPLIT_0 | EDGE_SPLIT_2 | EDGE_SPLIT_3,
     "child0 B c M0 K1 K2 M2 E child3"},
    {"CHILD_SPLIT_0 only", CHILD_SPLIT_0, "child0 B c M0 K1 K2 K3 M3 E"},
    {"CHILD_SPLIT_2 only", CHILD_SPLIT_2, "B c K3 K0 K1 M1 E child2 B c M2 K3 E"},
    {"CHILD_SPLIT_3 only", CHILD_SPLIT_3, "B c M3 K0 K1 K2 M2 E child3"},
    {"EDGE_SPLIT_0 only", EDGE_SPLIT_0, "B c K3 K0 M0 K1 K2 K3 E"},
    {"EDGE_SPLIT_2 only", EDGE_SPLIT_2, "B c K3 K0 K1 K2 M2 K3 E"},
    {"EDGE_SPLIT_3 only", EDGE_SPLIT_3, "B c M3 K0 K1 K2 K3 M3 E"},
};

}  // namespace

TEST_F(DrawNodeTest, WorkedSequencesWithVisibleLevel1Children)
{
    // level-2 node (10, 20): rows 40..44, columns 80..84; its children are
    // level-1 nodes (20 + di, 40 + dj), each drawn as a plain fan
    const int i = 10, j = 20, row = 40, col = 80, size = 4;
    const LodNode& node = lod_node(2, i, j);
    ASSERT_EQ(node.row, row);
    ASSERT_EQ(node.col, col);
    for (const Worked& w : WORKED) {
        SCOPED_TRACE(w.name);
        standin::reset();
        for (int q = 0; q < 4; q++)
            lod_node(1, 2 * i + QUAD_DR[q], 2 * j + QUAD_DC[q]).flags = NODE_VISIBLE;
        lod_node(2, i, j).flags = NODE_VISIBLE | w.bits;
        draw_node(node);
        Tokens expected = expand(row, col, size, w.seq, [&](int q) {
            return plain_fan(row + QUAD_DR[q] * 2, col + QUAD_DC[q] * 2, 2);
        });
        EXPECT_EQ(decode(), expected);
    }
}

TEST_F(DrawNodeTest, RecursionReachesLevel1ThroughEveryQuadrant)
{
    // root (3, 5) -> quadrant 2 -> quadrant 0 -> quadrant 3 -> quadrant 1 -> a level-1 fan
    const int path[4] = {2, 0, 3, 1};
    const char* const single[4] = {
        "child0 B c M0 K1 K2 K3 M3 E",
        "B c K3 K0 M0 E child1 B c M1 K2 K3 E",
        "B c K3 K0 K1 M1 E child2 B c M2 K3 E",
        "B c M3 K0 K1 K2 M2 E child3",
    };
    int i = 3, j = 5;
    lod_node(5, i, j).flags = NODE_VISIBLE | child_split_bit(path[0]);
    for (int d = 0; d < 4; d++) {
        int q = path[d];
        i = 2 * i + QUAD_DR[q];
        j = 2 * j + QUAD_DC[q];
        uint16_t next = d < 3 ? child_split_bit(path[d + 1]) : 0;
        lod_node(4 - d, i, j).flags = NODE_VISIBLE | next;
    }
    // built from geometry alone: node (row, col, size), quadrant q's child at
    // (row + dr * size/2, col + dc * size/2)
    std::function<Tokens(int, int, int, int)> expected = [&](int row, int col, int size, int d) -> Tokens {
        if (d == 4)
            return plain_fan(row, col, size);
        int half = size / 2;
        return expand(row, col, size, single[path[d]], [&](int q) {
            return expected(row + QUAD_DR[q] * half, col + QUAD_DC[q] * half, half, d + 1);
        });
    };
    draw_node(lod_node(5, 3, 5));
    EXPECT_EQ(decode(), expected(96, 160, 32, 0));
}

TEST_F(DrawNodeTest, RefinedQuadrantWithInvisibleChildIsLeftAsAGap)
{
    const int i = 10, j = 20, row = 40, col = 80, size = 4;
    struct Case {
        const char* name;
        uint16_t bits;
        int visible_children;  // bit q: child q has NODE_VISIBLE
        const char* seq;
    };
    const std::vector<Case> cases = {
        {"child 1 invisible", CHILD_SPLIT_1, 0x0, "B c K3 K0 M0 E B c M1 K2 K3 E"},
        {"child 0 invisible, child 2 visible", CHILD_SPLIT_0 | CHILD_SPLIT_2, 0x4,
         "B c M0 K1 M1 E child2 B c M2 K3 M3 E"},
        {"all four refined, none visible", CHILD_SPLIT_MASK, 0x0, ""},
        {"all four refined, 1 and 3 visible", CHILD_SPLIT_MASK, 0xA, "child1 child3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::reset();
        for (int q = 0; q < 4; q++)
            lod_node(1, 2 * i + QUAD_DR[q], 2 * j + QUAD_DC[q]).flags =
                (c.visible_children >> q & 1) ? NODE_VISIBLE : 0;
        lod_node(2, i, j).flags = NODE_VISIBLE | c.bits;
        draw_node(lod_node(2, i, j));
        Tokens expected = expand(row, col, size, c.seq, [&](int q) {
            return plain_fan(row + QUAD_DR[q] * 2, col + QUAD_DC[q] * 2, 2);
        });
        EXPECT_EQ(decode(), expected);
    }
}

TEST_F(DrawNodeTest, ChildBitOnALevel1NodeDrawsNothingForThatQuadrant)
{
    // level-1 node (20, 40): rows 40..42, columns 80..82; there is no level 0 to look into
    struct Case {
        uint16_t bits;
        const char* seq;
    };
    const std::vector<Case> cases = {
        {CHILD_SPLIT_1, "B c K3 K0 M0 E B c M1 K2 K3 E"},
        {CHILD_SPLIT_0 | CHILD_SPLIT_3 | EDGE_SPLIT_0, "B c M0 K1 K2 M2 E"},
        {CHILD_SPLIT_MASK | EDGE_SPLIT_MASK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seq);
        standin::reset();
        lod_node(1, 20, 40).flags = NODE_VISIBLE | c.bits;
        draw_node(lod_node(1, 20, 40));
        EXPECT_EQ(decode(), expand(40, 80, 2, c.seq, no_child));
    }
}

TEST_F(DrawNodeTest, EveryBitCombinationGivesBalancedCounterClockwiseFans)
{
    // all 256 combinations of the eight split bits, children visible or not
    const int i = 10, j = 20;
    int fans = 0;
    for (int visible = 0; visible < 2; visible++) {
        for (int bits = 0; bits < 256; bits++) {
            uint16_t flags = NODE_VISIBLE | (uint16_t)((bits & 0xF0) << 4) | (uint16_t)(bits & 0x0F);
            SCOPED_TRACE("flags " + std::to_string(flags) + (visible ? ", children visible" : ""));
            standin::reset();
            for (int q = 0; q < 4; q++)
                lod_node(1, 2 * i + QUAD_DR[q], 2 * j + QUAD_DC[q]).flags = visible ? NODE_VISIBLE : 0;
            lod_node(2, i, j).flags = flags;
            draw_node(lod_node(2, i, j));

            bool open = false, ok = true;
            std::vector<std::pair<int, int>> fan;
            for (const GlCall& call : standin::calls) {
                std::string name = call.name;
                if (name == "glBegin") {
                    ok = ok && !open && call.arg[0] == GL_TRIANGLE_FAN;
                    open = true;
                    fan.clear();
                } else if (name == "glEnd") {
                    ok = ok && open && fan.size() >= 3;
                    open = false;
                    fans++;
                    // (v1 - v0) x (v2 - v0) has +y when counter-clockwise from above,
                    // which in (row, col) is ar * bc - ac * br > 0
                    for (size_t k = 1; k + 1 < fan.size(); k++) {
                        int ar = fan[k].first - fan[0].first, ac = fan[k].second - fan[0].second;
                        int br = fan[k + 1].first - fan[0].first, bc = fan[k + 1].second - fan[0].second;
                        ok = ok && ar * bc - ac * br > 0;
                    }
                } else if (name == "glVertex3f") {
                    ok = ok && open;
                    fan.push_back({(int)call.arg[0], -(int)call.arg[2]});
                } else {
                    ok = ok && name == "glTexCoord2f" && open;
                }
            }
            EXPECT_TRUE(ok && !open);
            EXPECT_EQ(standin::begin_count, standin::end_count);
        }
    }
    EXPECT_GT(fans, 256);
}

// World y is the height times 0.05 formed in double and then rounded to
// float: for 62 that is 3.0999999f, where a float product gives 3.1000001f.
// Literal values, so that a change of the scale's type cannot hide.
TEST_F(DrawNodeTest, HeightBecomesWorldYThroughTheDoubleScale)
{
    const std::vector<std::pair<int, float>> cases = {{0, 0.0f}, {1, 0.0500000007f}, {62, 3.0999999f},
                                                      {100, 5.0f}, {255, 12.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        standin::reset();
        height_map[3 * GRID_VERTS + 4] = (unsigned char)c.first;
        emit_grid_point(3, 4);
        const std::vector<GlCall> v = standin::named("glVertex3f");
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].arg[0], 3.0);
        EXPECT_EQ(v[0].arg[1], (double)c.second);
        EXPECT_EQ(v[0].arg[2], -4.0);
    }
}

TEST_F(DrawNodeTest, TerrainCornersGetTheTextureCorners)
{
    struct Case {
        int i, j;   // root
        int r, c;   // the terrain corner it holds
        float s, t;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0.0f, 0.0f},
        {7, 0, 256, 0, 1.0f, 0.0f},
        {7, 7, 256, 256, 1.0f, 1.0f},
        {0, 7, 0, 256, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(point_token(c.r, c.c));
        standin::reset();
        lod_node(5, c.i, c.j).flags = NODE_VISIBLE;
        draw_node(lod_node(5, c.i, c.j));
        int found = 0;
        for (size_t k = 0; k + 1 < standin::calls.size(); k++) {
            const GlCall& t = standin::calls[k];
            const GlCall& v = standin::calls[k + 1];
            if (std::string(t.name) == "glTexCoord2f" && std::string(v.name) == "glVertex3f" &&
                v.arg[0] == c.r && v.arg[2] == -c.c) {
                EXPECT_EQ((float)t.arg[0], c.s);
                EXPECT_EQ((float)t.arg[1], c.t);
                found++;
            }
        }
        EXPECT_GE(found, 1);
    }
}

TEST_F(DrawNodeTest, UnbuiltRecordDrawsNothing)
{
    // a size-0 record (no height file): no division, no level-array read, no call
    for (uint16_t flags : {(uint16_t)0, NODE_VISIBLE, (uint16_t)0xFFFF, (uint16_t)(NODE_VISIBLE | CHILD_SPLIT_MASK)}) {
        SCOPED_TRACE(flags);
        standin::reset();
        LodNode zero = {};
        zero.flags = flags;
        draw_node(zero);
        EXPECT_TRUE(standin::calls.empty());
    }
}
