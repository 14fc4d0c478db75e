// SPDX-License-Identifier: MIT
// test_shims.cpp -- the web shims over the unit tests' GL stand-in: batched polygons, wireframe lines, clamp, texture mode, pointer, pace.
//
// The shims call the real entry points of the browser's emulation; here
// the stand-in records those calls instead, so the shims' calls can be
// read back.  The page's own two helpers are faked below.
#include "platform/web/web_gl.h"
#include "tests/gl_standin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

int pointer_x, pointer_y;
std::vector<std::string> order;  // what the program's callbacks saw, in order

// the arguments of a recorded call
std::vector<double> args(const GlCall& c) { return std::vector<double>(c.arg, c.arg + c.argc); }

}  // namespace

// ---- the page's helpers (web_library.js) ----
extern "C" {
int web_pointer_x(void) { return pointer_x; }
int web_pointer_y(void) { return pointer_y; }
void web_set_title(const char* title)
{
    GlCall c{"web_set_title", {}, 0, title, {}, {}};
    standin::calls.push_back(c);
}
}

namespace {

class Shims : public ::testing::Test {
protected:
    void SetUp() override
    {
        web_glPolygonMode(GL_FRONT, GL_FILL);  // which also draws what an earlier test left batched
        standin::reset();
        order.clear();
    }
};

// a fan of two counter-clockwise triangles with a colour and coordinates per vertex
void draw_fan()
{
    web_glBegin(GL_TRIANGLE_FAN);
    web_glColor3f(1, 0, 0);
    web_glTexCoord2f(0, 0);
    web_glVertex3f(0, 0, 0);
    web_glColor3f(0, 1, 0);
    web_glTexCoord2f(1, 0);
    web_glVertex3f(1, 0, 0);
    web_glColor3f(0, 0, 1);
    web_glTexCoord2f(1, 1);
    web_glVertex3f(1, 1, 0);
    web_glTexCoord2f(0, 1);
    web_glVertex3f(0, 1, 0);
    web_glEnd();
}

// the vertices of a recorded glDrawArrays, nine floats each (x y z, s t, r g b a; -1 where an array is off)
std::vector<std::vector<float>> drawn_vertices(const GlCall& draw)
{
    std::vector<std::vector<float>> out;
    for (size_t k = 0; k + 9 <= draw.floats.size(); k += 9)
        out.emplace_back(draw.floats.begin() + k, draw.floats.begin() + k + 9);
    return out;
}

TEST_F(Shims, FilledPolygonsReachGlAsTrianglesInOneDrawWithTheirVertexAttributes)
{
    draw_fan();
    draw_fan();
    EXPECT_TRUE(standin::calls.empty()) << "a filled polygon waits for its batch";
    EXPECT_EQ(web_batch_size(), 12);
    web_glBindTexture(GL_TEXTURE_2D, 3);  // a change of state draws the batch first
    EXPECT_EQ(standin::count("glDrawArrays"), 1);
    int draw = standin::find("glDrawArrays");
    ASSERT_LT(draw, standin::find("glBindTexture"));
    EXPECT_EQ(args(standin::calls[draw]), (std::vector<double>{GL_TRIANGLES, 0, 12}));
    auto v = drawn_vertices(standin::calls[draw]);
    ASSERT_EQ(v.size(), 12u);
    // the fan 0 1 2 3 as 0 1 2, 0 2 3, each vertex with the colour and coordinates it had
    const std::vector<float> red00 = {0, 0, 0, 0, 0, 1, 0, 0, 1}, green10 = {1, 0, 0, 1, 0, 0, 1, 0, 1},
                             blue11 = {1, 1, 0, 1, 1, 0, 0, 1, 1}, blue01 = {0, 1, 0, 0, 1, 0, 0, 1, 1};
    const std::vector<std::vector<float>> fan = {red00, green10, blue11, red00, blue11, blue01};
    EXPECT_EQ(std::vector<std::vector<float>>(v.begin(), v.begin() + 6), fan);
    EXPECT_EQ(std::vector<std::vector<float>>(v.begin() + 6, v.end()), fan);
    // GL's client arrays are as the draw found them
    for (GLenum array : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY})
        EXPECT_FALSE(standin::enabled(array));
    EXPECT_EQ(web_batch_size(), 0);
}

TEST_F(Shims, EveryModeOfPolygonBecomesTrianglesThatCoverItWoundAsItWas)
{
    using Points = std::vector<std::pair<float, float>>;
    const struct {
        const char* what;
        GLenum mode;
        Points points;  // counter-clockwise
        std::vector<std::vector<int>> triangles;
        float area;
    } cases[] = {
        {"two triangles", GL_TRIANGLES, {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {3, 0}, {2, 1}}, {{0, 1, 2}, {3, 4, 5}}, 1},
        {"a strip", GL_TRIANGLE_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}, 1.5f},
        {"a fan (a terrain node)", GL_TRIANGLE_FAN, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}},
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, 1.5f},
        {"a polygon", GL_POLYGON, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}}, 1},
        {"two quads (the sky's bands)", GL_QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1}},
         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}}, 2},
        {"a quad strip", GL_QUAD_STRIP, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}},
         {{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}}, 2},
        {"a quad left open", GL_QUADS, {{0, 0}, {1, 0}, {1, 1}}, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(web_batched_mode(c.mode)) << c.what;
        std::vector<std::vector<int>> got;
        float area = 0;
        for (int k = 0; k < (int)c.points.size(); k++) {
            int t[2][3];
            for (int n = web_triangles_at(c.mode, k, t), i = 0; i < n; i++) {
                got.push_back({t[i][0], t[i][1], t[i][2]});
                auto [ax, ay] = c.points[t[i][0]];
                auto [bx, by] = c.points[t[i][1]];
                auto [cx, cy] = c.points[t[i][2]];
                float twice = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
                EXPECT_GT(twice, 0) << c.what << ": triangle " << got.size() << " turned";
                area += twice / 2;
            }
        }
        EXPECT_EQ(got, c.triangles) << c.what;
        EXPECT_FLOAT_EQ(area, c.area) << c.what;
    }
    for (GLenum mode : {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP})
        EXPECT_FALSE(web_batched_mode(mode)) << mode;
}

TEST_F(Shims, TheBatchIsDrawnBeforeEveryCallThatMayChangeHowItIsDrawn)
{
    const struct {
        const char* name;
        void (*call)();
    } cases[] = {
        {"glClear", [] { web_glClear(GL_COLOR_BUFFER_BIT); }},
        {"glLoadIdentity", [] { web_glLoadIdentity(); }},
        {"glRotatef", [] { web_glRotatef(10, 0, 1, 0); }},
        {"glTranslatef", [] { web_glTranslatef(1, 2, 3); }},
        {"glPushMatrix", [] { web_glPushMatrix(); }},
        {"glPopMatrix", [] { web_glPopMatrix(); }},
        {"glEnable", [] { web_glEnable(GL_FOG); }},
        {"glDisable", [] { web_glDisable(GL_TEXTURE_2D); }},
        {"glBindTexture", [] { web_glBindTexture(GL_TEXTURE_2D, 2); }},
        {"glBlendFunc", [] { web_glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR); }},
        {"glPolygonMode", [] { web_glPolygonMode(GL_FRONT, GL_FILL); }},
        {"glutSwapBuffers", [] { web_glutSwapBuffers(); }},
        {"glTexParameteri", [] { web_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT); }},
        {"glBegin", [] { web_glBegin(GL_LINES); web_glVertex3f(0, 0, 0); web_glVertex3f(1, 0, 0); web_glEnd(); }},
    };
    for (const auto& c : cases) {
        draw_fan();
        standin::calls.clear();
        c.call();
        int draw = standin::find("glDrawArrays"), call = standin::find(c.name);
        EXPECT_EQ(standin::count("glDrawArrays"), 1) << c.name;
        // (glPolygonMode is the shims' own: it reaches no GL)
        EXPECT_TRUE(draw >= 0 && (draw < call || call < 0)) << c.name << " made before the batch was drawn";
        // with nothing batched, the call alone
        standin::calls.clear();
        c.call();
        EXPECT_EQ(standin::count("glDrawArrays"), 0) << c.name;
    }
}

TEST_F(Shims, OneColourSetOutsideThePolygonsIsGlsOwnAndAChangeDrawsWhatCameBefore)
{
    // the terrain: white, then coordinates alone in each fan
    auto fan_without_colours = [] {
        web_glBegin(GL_TRIANGLE_FAN);
        web_glTexCoord2f(0, 0);
        web_glVertex3f(0, 0, 0);
        web_glTexCoord2f(1, 0);
        web_glVertex3f(1, 0, 0);
        web_glTexCoord2f(1, 1);
        web_glVertex3f(1, 1, 0);
        web_glEnd();
    };
    web_glColor3f(1, 1, 1);
    fan_without_colours();
    fan_without_colours();
    web_glColor3f(1, 1, 1);  // no change: the batch stays
    EXPECT_EQ(standin::count("glDrawArrays"), 0);
    web_glColor3f(0, 1, 0);
    fan_without_colours();
    web_glutSwapBuffers();
    EXPECT_EQ(standin::names(),
              (std::vector<std::string>{"glColor3f", "glColor3f",
                                        "glEnableClientState", "glVertexPointer", "glEnableClientState",
                                        "glTexCoordPointer", "glDrawArrays", "glDisableClientState",
                                        "glDisableClientState", "glColor3f",
                                        "glEnableClientState", "glVertexPointer", "glEnableClientState",
                                        "glTexCoordPointer", "glDrawArrays", "glDisableClientState",
                                        "glDisableClientState", "glutSwapBuffers"}));
    EXPECT_EQ(args(standin::calls[6]), (std::vector<double>{GL_TRIANGLES, 0, 6}));
    EXPECT_EQ(args(standin::calls[9]), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(args(standin::calls[14]), (std::vector<double>{GL_TRIANGLES, 0, 3}));
}

TEST_F(Shims, AFullBatchIsDrawnAndThePolygonGoesOnInTheNext)
{
    // one fan of more triangles than a batch holds
    const int triangles = WEB_BATCH_MAX_VERTICES / 3 + 1;
    web_glBegin(GL_TRIANGLE_FAN);
    web_glColor3f(0.5f, 0.25f, 1);
    web_glVertex3f(-1, 7, -1);
    for (int k = 0; k <= triangles; k++)
        web_glVertex3f((float)k, 0, 0);
    web_glEnd();
    web_glutSwapBuffers();
    auto draws = standin::named("glDrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].arg[2], WEB_BATCH_MAX_VERTICES);
    EXPECT_EQ(draws[1].arg[2], 3);
    // the last triangle still starts at the centre, in the colour the fan began with
    // (bytes as the emulation keeps them: 0.5 and 0.25 of 255, truncated)
    auto last = drawn_vertices(draws[1]);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], (std::vector<float>{-1, 7, -1, -1, -1, 127 / 255.0f, 63 / 255.0f, 1, 1}));
    EXPECT_EQ(last[2][0], (float)triangles);
}

TEST_F(Shims, AFrameLeavesNothingBatched)
{
    web_glutDisplayFunc([] { draw_fan(); });
    standin::display_func();
    EXPECT_EQ(standin::count("glDrawArrays"), 1);
    EXPECT_EQ(web_batch_size(), 0);
}

TEST_F(Shims, WireframeDrawsEachFrontEdgeWithItsVertexAttributes)
{
    web_glPolygonMode(GL_FRONT, GL_LINE);
    draw_fan();
    draw_fan();
    EXPECT_TRUE(standin::calls.empty()) << "outlines wait for their batch";
    web_glutSwapBuffers();
    // one draw of lines: 2 fans x 2 triangles x 3 edges x 2 ends, each end with its colour and coordinates
    auto draws = standin::named("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(args(draws[0]), (std::vector<double>{GL_LINES, 0, 24}));
    auto v = drawn_vertices(draws[0]);
    ASSERT_EQ(v.size(), 24u);
    // the first edge runs from the centre (red, 0 0) to the second vertex (green, 1 0)
    EXPECT_EQ(v[0], (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(v[1], (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 1}));
    // the last edge starts at the last vertex, which kept the colour set before it (blue)
    EXPECT_EQ(v[10], (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(std::vector<std::vector<float>>(v.begin(), v.begin() + 12),
              std::vector<std::vector<float>>(v.begin() + 12, v.end()));
    // and GL's current colour and coordinates are left as they were: nothing but the draw reached GL
    EXPECT_EQ(standin::count("glColor3f") + standin::count("glTexCoord2f") + standin::count("glBegin"), 0);
}

TEST_F(Shims, WireframeDropsBackFacesAndLeavesLinesAlone)
{
    web_glPolygonMode(GL_FRONT, GL_LINE);
    standin::modelview[0] = -1.0f;  // a mirror: the fan now winds clockwise on the screen
    draw_fan();
    web_glutSwapBuffers();
    EXPECT_EQ(standin::names(), (std::vector<std::string>{"glutSwapBuffers"}));
    standin::calls.clear();
    web_glBegin(GL_LINES);
    web_glVertex3f(0, 0, 0);
    web_glVertex3f(1, 0, 0);
    web_glEnd();
    EXPECT_EQ(standin::names(), (std::vector<std::string>{"glBegin", "glVertex3f", "glVertex3f", "glEnd"}));
    // and F again fills
    web_glPolygonMode(GL_FRONT, GL_FILL);
    standin::calls.clear();
    draw_fan();
    web_glutSwapBuffers();
    EXPECT_EQ(standin::count("glDrawArrays"), 1);
    EXPECT_EQ(standin::named("glDrawArrays")[0].arg[0], GL_TRIANGLES);
    EXPECT_EQ(standin::count("glBegin"), 0);
}

TEST_F(Shims, WireframeOutlinesEveryPolygonModeAndPassesLinesAndPoints)
{
    // counter-clockwise on the screen, so every polygon faces front
    using Points = std::vector<std::pair<float, float>>;
    const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const struct {
        const char* what;
        GLenum mode;
        Points points;
        int edges;  // drawn as lines; 0: drawn as it is
    } cases[] = {
        {"a triangle (the sky's cap)", GL_TRIANGLES, {{0, 0}, {1, 0}, {0, 1}}, 3},
        {"a strip of two triangles", GL_TRIANGLE_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 6},
        {"a fan of two triangles", GL_TRIANGLE_FAN, square, 6},
        {"a quad (the sky's bands, the water)", GL_QUADS, square, 4},
        {"a quad strip of one quad", GL_QUAD_STRIP, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}, 4},
        {"a polygon", GL_POLYGON, square, 4},
        {"points", GL_POINTS, square, 0},
        {"lines", GL_LINES, square, 0},
        {"a line strip", GL_LINE_STRIP, square, 0},
        {"a line loop", GL_LINE_LOOP, square, 0},
    };
    web_glPolygonMode(GL_FRONT, GL_LINE);
    for (const auto& c : cases) {
        standin::calls.clear();
        web_glBegin(c.mode);
        for (const auto& [x, y] : c.points)
            web_glVertex3f(x, y, 0);
        web_glEnd();
        web_glutSwapBuffers();
        ASSERT_FALSE(standin::calls.empty()) << c.what;
        auto draws = standin::named("glDrawArrays");
        if (c.edges) {
            ASSERT_EQ(draws.size(), 1u) << c.what;
            EXPECT_EQ(args(draws[0]), (std::vector<double>{GL_LINES, 0, 2.0 * c.edges})) << c.what;
        } else {
            EXPECT_TRUE(draws.empty()) << c.what;
            EXPECT_EQ(standin::calls[0].arg[0], c.mode) << c.what;
            EXPECT_EQ(standin::count("glVertex3f"), (int)c.points.size()) << c.what;
        }
    }
}

TEST_F(Shims, LinesAndTrianglesShareNoBatchAndKeepTheirOrder)
{
    draw_fan();                             // filled: two triangles
    web_glPolygonMode(GL_FRONT, GL_LINE);   // drawn before the mode changes
    draw_fan();                             // six lines
    web_glPolygonMode(GL_FRONT, GL_FILL);
    draw_fan();
    web_glutSwapBuffers();
    std::vector<std::pair<double, double>> draws;
    for (const GlCall& d : standin::named("glDrawArrays"))
        draws.push_back({d.arg[0], d.arg[2]});
    EXPECT_EQ(draws, (std::vector<std::pair<double, double>>{{GL_TRIANGLES, 6}, {GL_LINES, 12}, {GL_TRIANGLES, 6}}));
}

TEST_F(Shims, TexturesClampToEdgeAndTheModeGoesAsAnInteger)
{
    struct {
        GLenum pname;
        GLint param, expected;
    } cases[] = {
        {GL_TEXTURE_WRAP_S, GL_CLAMP, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_T, GL_CLAMP, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_S, GL_REPEAT, GL_REPEAT},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR, GL_LINEAR},
    };
    for (const auto& c : cases) {
        standin::calls.clear();
        web_glTexParameteri(GL_TEXTURE_2D, c.pname, c.param);
        ASSERT_EQ(standin::calls.size(), 1u);
        EXPECT_EQ(args(standin::calls[0]), (std::vector<double>{GL_TEXTURE_2D, (double)c.pname, (double)c.expected}));
    }
    standin::calls.clear();
    web_glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    web_glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    EXPECT_EQ(standin::names(), (std::vector<std::string>{"glTexEnvi", "glTexEnvf"}));
    EXPECT_EQ(standin::calls[0].arg[2], GL_MODULATE);
}

void program_motion(int x, int y) { order.push_back("motion " + std::to_string(x) + " " + std::to_string(y)); }
void program_display() { order.push_back("display"); }
void program_idle() { order.push_back("idle"); }

TEST_F(Shims, MotionGetsThePointerNowAndEachFrameOneIdlePassAfterDrawing)
{
    web_glutMotionFunc(program_motion);
    pointer_x = 140;
    pointer_y = 90;
    standin::motion_func(100, 90);  // GLUT passes where the pointer was
    web_glutDisplayFunc(program_display);
    web_glutIdleFunc(program_idle);
    long before = web_frames_drawn();
    standin::display_func();
    standin::display_func();
    EXPECT_EQ(order, (std::vector<std::string>{"motion 140 90", "display", "idle", "display", "idle"}));
    EXPECT_EQ(web_frames_drawn(), before + 2);
    standin::calls.clear();
    web_glutCreateWindow("OpenGL Demo - Orvanel");
    EXPECT_EQ(standin::names(), (std::vector<std::string>{"web_set_title", "glutCreateWindow"}));
    EXPECT_EQ(standin::calls[0].text, "OpenGL Demo - Orvanel");
    EXPECT_EQ(standin::calls[1].text, "OpenGL Demo - Orvanel");
}

}  // namespace
