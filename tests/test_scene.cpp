// SPDX-License-Identifier: MIT
// test_scene.cpp -- the frame's layers: sky dome, fogged terrain roots, blended water, and GL state.
#include "render/scene.h"

#include "common/shared.h"
#include "math/vecmath.h"
#include "terrain/terrain.h"
#include "terrain/lod.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr unsigned GROUND_NAME = 11, WAVES_NAME = 12, TERRAIN_NAME = 13;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_program_state();
        textures[TEX_GROUND] = GROUND_NAME;
        textures[TEX_WAVES] = WAVES_NAME;
        textures[TEX_TERRAIN] = TERRAIN_NAME;
        // what init_scene leaves on for the whole run
        glEnable(GL_TEXTURE_2D);
        standin::calls.clear();
    }

    // a loaded flat terrain: no edge error anywhere
    static void build_flat_terrain()
    {
        support::fill_heights([](int, int) { return (uint8_t)30; });
        build_lod_pyramid();
        tex_scale = 1.0f / 256.0f;
        lod_divisor = 20.0f;
    }
};

bool is(const GlCall& c, const char* name) { return std::string(c.name) == name; }

double sky_grey(double phi) { return (1.0 - std::cos(phi * DEG_TO_RAD)) * 0.3 + 0.5; }

// expected dome point at zenith angle phi, azimuth theta, in the dome's frame
struct DomePoint {
    double x, y, z, g;
};
DomePoint dome_point(double phi, double theta)
{
    double r = 300.0 * std::sin(phi * DEG_TO_RAD);
    return {r * std::sin(theta * DEG_TO_RAD), 300.0 * std::cos(phi * DEG_TO_RAD),
            -r * std::cos(theta * DEG_TO_RAD), sky_grey(phi)};
}

// the layer a vertex belongs to, from where it sits in the frame's calls
enum class Layer { SKY, TERRAIN, WATER };

struct Walk {
    int sky = 0, terrain = 0, water = 0;   // vertices per layer
    int wrong_state = 0;                   // vertices drawn under the wrong fog/blend/texture state
    int fans = 0;
};

// Replays the frame's calls with its own view of fog, blending and
// texturing, and checks every vertex against the state its layer needs.
Walk walk_frame()
{
    Walk w;
    bool fog = false, blend = false, texture = true, in_sky = false, sky_done = false;
    GLenum mode = 0;
    for (const GlCall& c : standin::calls) {
        if (is(c, "glEnable") || is(c, "glDisable")) {
            bool on = is(c, "glEnable");
            if (c.arg[0] == GL_FOG)
                fog = on;
            if (c.arg[0] == GL_BLEND)
                blend = on;
            if (c.arg[0] == GL_TEXTURE_2D)
                texture = on;
        } else if (is(c, "glPushMatrix")) {
            in_sky = true;
        } else if (is(c, "glPopMatrix")) {
            in_sky = false;
            sky_done = true;
        } else if (is(c, "glBegin")) {
            mode = (GLenum)c.arg[0];
            if (mode == GL_TRIANGLE_FAN)
                w.fans++;
        } else if (is(c, "glVertex3f")) {
            Layer layer = in_sky ? Layer::SKY : (mode == GL_TRIANGLE_FAN ? Layer::TERRAIN : Layer::WATER);
            bool ok = false;
            switch (layer) {
            case Layer::SKY:
                w.sky++;
                ok = !fog && !blend && !texture;
                break;
            case Layer::TERRAIN:
                w.terrain++;
                ok = sky_done && fog && !blend && texture;
                break;
            case Layer::WATER:
                w.water++;
                ok = sky_done && !fog && blend && texture && mode == GL_QUADS;
                break;
            }
            if (!ok)
                w.wrong_state++;
        }
    }
    return w;
}

// the state every frame must leave behind
void expect_state_on_return()
{
    EXPECT_FALSE(standin::enabled(GL_FOG));
    EXPECT_FALSE(standin::enabled(GL_BLEND));
    EXPECT_TRUE(standin::enabled(GL_TEXTURE_2D));
    EXPECT_EQ(standin::bound_texture(), WAVES_NAME);
    std::vector<GlCall> colours = standin::named("glColor3f");
    ASSERT_FALSE(colours.empty());
    const GlCall& last = colours.back();
    EXPECT_EQ(last.arg[0], 1.0);
    EXPECT_EQ(last.arg[1], 1.0);
    EXPECT_EQ(last.arg[2], 1.0);
}

}  // namespace

TEST_F(SceneTest, SkyDomeCallByCall)
{
    draw_sky_dome();
    const std::vector<GlCall>& calls = standin::calls;
    ASSERT_GE(calls.size(), 6u);

    ASSERT_TRUE(is(calls[0], "glPushMatrix"));
    ASSERT_TRUE(is(calls[1], "glTranslatef"));
    EXPECT_EQ(calls[1].arg[0], 128.0);
    EXPECT_EQ(calls[1].arg[1], -100.0);
    EXPECT_EQ(calls[1].arg[2], -128.0);
    ASSERT_TRUE(is(calls[2], "glDisable"));
    EXPECT_EQ(calls[2].arg[0], GL_TEXTURE_2D);
    ASSERT_TRUE(is(calls[3], "glColor3f"));
    EXPECT_EQ(calls[3].arg[0], 0.5);
    EXPECT_EQ(calls[3].arg[1], 0.5);
    EXPECT_EQ(calls[3].arg[2], 1.0);

    size_t k = 4;
    int checked = 0;
    for (int b = 0; b < 3; b++) {
        for (int s = 0; s < 12; s++) {
            SCOPED_TRACE("band " + std::to_string(b) + " segment " + std::to_string(s));
            double phi0 = 30.0 * b, phi1 = phi0 + 30.0, theta0 = 30.0 * s, theta1 = theta0 + 30.0;
            std::vector<DomePoint> want;
            if (b == 0)
                want.push_back({0.0, 300.0, 0.0, 0.5});  // the apex
            else
                want.push_back(dome_point(phi0, theta0));
            want.push_back(dome_point(phi1, theta0));
            want.push_back(dome_point(phi1, theta1));
            if (b > 0)
                want.push_back(dome_point(phi0, theta1));
            ASSERT_LT(k + 2 * want.size() + 1, calls.size());
            ASSERT_TRUE(is(calls[k], "glBegin"));
            EXPECT_EQ(calls[k].arg[0], b == 0 ? GL_TRIANGLES : GL_QUADS);
            k++;
            std::vector<DomePoint> got;
            for (const DomePoint& p : want) {
                const GlCall& colour = calls[k++];
                const GlCall& vertex = calls[k++];
                ASSERT_TRUE(is(colour, "glColor3f"));
                ASSERT_TRUE(is(vertex, "glVertex3f"));
                EXPECT_NEAR(colour.arg[0], p.g, 1e-5);
                EXPECT_EQ(colour.arg[1], colour.arg[0]);
                EXPECT_EQ(colour.arg[2], 1.0);  // blue always full
                // float sine and cosine at radius 300
                EXPECT_NEAR(vertex.arg[0], p.x, 1e-3);
                EXPECT_NEAR(vertex.arg[1], p.y, 1e-3);
                EXPECT_NEAR(vertex.arg[2], p.z, 1e-3);
                got.push_back({vertex.arg[0], vertex.arg[1], vertex.arg[2], colour.arg[0]});
                checked++;
            }
            ASSERT_TRUE(is(calls[k], "glEnd"));
            k++;
            // front face (counter-clockwise) toward the centre: seen from inside
            double ax = got[1].x - got[0].x, ay = got[1].y - got[0].y, az = got[1].z - got[0].z;
            double bx = got[2].x - got[0].x, by = got[2].y - got[0].y, bz = got[2].z - got[0].z;
            double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            EXPECT_GT(-(nx * got[0].x + ny * got[0].y + nz * got[0].z), 0.0);
        }
    }
    EXPECT_EQ(checked, 132);
    ASSERT_EQ(calls.size(), k + 2);
    EXPECT_TRUE(is(calls[k], "glEnable"));
    EXPECT_EQ(calls[k].arg[0], GL_TEXTURE_2D);
    EXPECT_TRUE(is(calls[k + 1], "glPopMatrix"));
    EXPECT_TRUE(standin::enabled(GL_TEXTURE_2D));
}

TEST_F(SceneTest, SkyRingColoursPaleTowardTheHorizon)
{
    draw_sky_dome();
    // the four ring shades, from every colour call of the dome
    const double ring[4] = {0.5, 0.54019237886, 0.65, 0.8};
    int per_ring[4] = {0, 0, 0, 0}, other = 0;
    for (const GlCall& c : standin::named("glColor3f")) {
        EXPECT_EQ(c.arg[2], 1.0);
        int hit = -1;
        for (int r = 0; r < 4; r++)
            if (std::fabs(c.arg[0] - ring[r]) < 1e-5)
                hit = r;
        if (hit < 0)
            other++;
        else
            per_ring[hit]++;
    }
    EXPECT_EQ(other, 0);
    // the colour set up front, the 12 apexes; then every ring vertex
    EXPECT_EQ(per_ring[0], 1 + 12);
    EXPECT_EQ(per_ring[1], 24 + 24);
    EXPECT_EQ(per_ring[2], 24 + 24);
    EXPECT_EQ(per_ring[3], 24);
}

TEST_F(SceneTest, FrameDrawsSkyThenFoggedTerrainThenBlendedWater)
{
    build_flat_terrain();
    camera = {128.5f, 7.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    render_scene();
    const std::vector<GlCall>& calls = standin::calls;
    std::vector<std::string> names = standin::names();

    // the sky comes first, inside its own push and pop
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(names[0], "glPushMatrix");
    int pop = standin::find("glPopMatrix");
    ASSERT_GT(pop, 0);
    EXPECT_EQ(standin::count("glPushMatrix"), 1);
    EXPECT_EQ(standin::count("glPopMatrix"), 1);

    // then the terrain state, in this order
    ASSERT_GT((int)calls.size(), pop + 4);
    EXPECT_EQ(names[pop + 1], "glEnable");
    EXPECT_EQ(calls[pop + 1].arg[0], GL_FOG);
    EXPECT_EQ(names[pop + 2], "glColor3f");
    EXPECT_EQ(calls[pop + 2].arg[0], 1.0);
    EXPECT_EQ(calls[pop + 2].arg[1], 1.0);
    EXPECT_EQ(calls[pop + 2].arg[2], 1.0);
    EXPECT_EQ(names[pop + 3], "glBindTexture");
    EXPECT_EQ(calls[pop + 3].arg[0], GL_TEXTURE_2D);
    EXPECT_EQ(calls[pop + 3].arg[1], TERRAIN_NAME);

    // nothing but fans up to the fog switch-off
    int fog_off = standin::find("glDisable", pop);
    ASSERT_GT(fog_off, pop + 4);
    EXPECT_EQ(calls[fog_off].arg[0], GL_FOG);
    for (int k = pop + 4; k < fog_off; k++) {
        const std::string& n = names[k];
        ASSERT_TRUE(n == "glBegin" || n == "glEnd" || n == "glTexCoord2f" || n == "glVertex3f") << n;
        if (n == "glBegin") {
            ASSERT_EQ(calls[k].arg[0], GL_TRIANGLE_FAN);
        }
    }

    // then the water, exactly
    const std::vector<std::string> tail = {
        "glDisable",    "glBindTexture", "glEnable",     "glBlendFunc",  "glColor3f",
        "glBegin",      "glTexCoord2f",  "glVertex3f",   "glTexCoord2f", "glVertex3f",
        "glTexCoord2f", "glVertex3f",    "glTexCoord2f", "glVertex3f",   "glEnd",
        "glDisable",
    };
    ASSERT_EQ(names.size(), fog_off + tail.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + fog_off, names.end()), tail);
    const GlCall* w = &calls[fog_off];
    EXPECT_EQ(w[1].arg[0], GL_TEXTURE_2D);
    EXPECT_EQ(w[1].arg[1], WAVES_NAME);
    EXPECT_EQ(w[2].arg[0], GL_BLEND);
    EXPECT_EQ(w[3].arg[0], GL_ONE);
    EXPECT_EQ(w[3].arg[1], GL_ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(w[4].arg[0], 1.0);
    EXPECT_EQ(w[4].arg[1], 1.0);
    EXPECT_EQ(w[4].arg[2], 1.0);
    EXPECT_EQ(w[5].arg[0], GL_QUADS);
    struct WaterVertex {
        float s, t, x, y, z;
    };
    const WaterVertex water[4] = {
        {0.0f, 25.6f, 0.0f, 0.245f, -256.0f},
        {0.0f, 0.0f, 0.0f, 0.245f, 0.0f},
        {25.6f, 0.0f, 256.0f, 0.245f, 0.0f},
        {25.6f, 25.6f, 256.0f, 0.245f, -256.0f},
    };
    for (int v = 0; v < 4; v++) {
        SCOPED_TRACE("water vertex " + std::to_string(v + 1));
        const GlCall& t = w[6 + 2 * v];
        const GlCall& p = w[7 + 2 * v];
        EXPECT_EQ((float)t.arg[0], water[v].s);
        EXPECT_EQ((float)t.arg[1], water[v].t);
        EXPECT_EQ((float)p.arg[0], water[v].x);
        EXPECT_EQ((float)p.arg[1], water[v].y);
        EXPECT_EQ((float)p.arg[2], water[v].z);
    }
    EXPECT_EQ(w[15].arg[0], GL_BLEND);

    Walk walk = walk_frame();
    EXPECT_EQ(walk.wrong_state, 0) << "a vertex drawn under another layer's fog, blend or texture state";
    EXPECT_EQ(walk.sky, 132);
    EXPECT_EQ(walk.water, 4);
    EXPECT_GT(walk.terrain, 0);
    expect_state_on_return();
}

TEST_F(SceneTest, RootsAreDrawnColumnByColumn)
{
    // far beyond the low-column edge, looking along the columns: every root
    // is in the wedge, and flat ground at that depth refines nothing
    build_flat_terrain();
    camera = {128.0f, 7.0f, -300.0f, 0.0f, 0.0f, 0.0f};
    render_scene();
    std::vector<std::pair<int, int>> centres;
    const std::vector<GlCall>& calls = standin::calls;
    for (size_t k = 0; k + 2 < calls.size(); k++)
        if (is(calls[k], "glBegin") && calls[k].arg[0] == GL_TRIANGLE_FAN && is(calls[k + 2], "glVertex3f"))
            centres.push_back({(int)calls[k + 2].arg[0], -(int)calls[k + 2].arg[2]});
    std::vector<std::pair<int, int>> expected;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            expected.push_back({32 * i + 16, 32 * j + 16});
    EXPECT_EQ(centres, expected);  // root (1, 0) second, root (0, 1) ninth
    EXPECT_EQ(standin::count("glVertex3f"), 132 + 64 * 6 + 4);
    expect_state_on_return();
}

// Without a height file the pyramid is all zero records and lod_divisor
// is 0: the frame must split nothing, draw no terrain and divide by
// neither (a size-0 record or the divisor).
TEST_F(SceneTest, FrameWithoutTerrainStillDrawsSkyAndWater)
{
    struct Case {
        const char* name;
        bool built;
        Camera cam;
        uint16_t root_flags;  // what the pipeline leaves on root (0, 0)
    };
    const std::vector<Case> cases = {
        // no height file: every record is zero and tests vertex (0, 0), which
        // is in view from here, so the drawing meets 64 size-0 "visible" roots
        {"unbuilt pyramid seen from vertex (0, 0)", false, {0.5f, 5.5f, 0.5f, 0.0f, 0.0f, 0.0f}, NODE_VISIBLE},
        {"unbuilt pyramid from the start pose", false, {128.5f, 5.5f, 1.0f, 0.0f, 0.0f, 0.0f}, 0},
        {"built terrain behind a camera beyond its edge", true, {128.0f, 7.0f, -300.0f, 0.0f, 180.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.built)
            build_flat_terrain();
        camera = c.cam;
        std::feclearexcept(FE_ALL_EXCEPT);
        render_scene();
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID)) << "a division by zero in the frame";
        EXPECT_EQ(lod_node(5, 0, 0).flags, c.root_flags);
        // every record as visibility left it: no split, no refined quadrant
        EXPECT_EQ(support::all_node_flags(), std::vector<uint16_t>(LOD_NODE_COUNT, c.root_flags));
        int fans = 0;
        for (const GlCall& b : standin::named("glBegin"))
            if (b.arg[0] == GL_TRIANGLE_FAN)
                fans++;
        EXPECT_EQ(fans, 0);
        Walk walk = walk_frame();
        EXPECT_EQ(walk.terrain, 0);
        EXPECT_EQ(walk.sky, 132);
        EXPECT_EQ(walk.water, 4);
        EXPECT_EQ(walk.wrong_state, 0);
        EXPECT_EQ(standin::count("glVertex3f"), 136);
        EXPECT_EQ(standin::count("glTexCoord2f"), 4);
        expect_state_on_return();
    }
}
