// SPDX-License-Identifier: MIT
// test_shims.cpp -- the web shims over the unit tests' GL stand-in: wireframe lines, clamp, texture mode, pointer, pace.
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
        standin::reset();
        order.clear();
        web_glPolygonMode(GL_FRONT, GL_FILL);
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

TEST_F(Shims, FilledPolygonsPassStraightThrough)
{
    draw_fan();
    ASSERT_EQ(standin::calls.size(), 13u);
    EXPECT_EQ(std::string(standin::calls.front().name), "glBegin");
    EXPECT_EQ(standin::calls.front().arg[0], GL_TRIANGLE_FAN);
    EXPECT_EQ(std::string(standin::calls.back().name), "glEnd");
}

TEST_F(Shims, WireframeDrawsEachFrontEdgeWithItsVertexAttributes)
{
    web_glPolygonMode(GL_FRONT, GL_LINE);
    draw_fan();
    // one GL_LINES primitive: 2 triangles x 3 edges x 2 ends, each end colour, coordinates, vertex
    ASSERT_GE(standin::calls.size(), 2u + 36u);
    EXPECT_EQ(std::string(standin::calls[0].name), "glBegin");
    EXPECT_EQ(standin::calls[0].arg[0], GL_LINES);
    EXPECT_EQ(std::string(standin::calls[37].name), "glEnd");
    // the first edge runs from the centre (red, 0 0) to the second vertex (green, 1 0)
    EXPECT_EQ(args(standin::calls[1]), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(args(standin::calls[2]), (std::vector<double>{0, 0}));
    EXPECT_EQ(args(standin::calls[3]), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(args(standin::calls[4]), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(args(standin::calls[5]), (std::vector<double>{1, 0}));
    EXPECT_EQ(args(standin::calls[6]), (std::vector<double>{1, 0, 0}));
    // the last edge starts at the last vertex, which kept the colour set before it (blue)
    EXPECT_EQ(args(standin::calls[31]), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(args(standin::calls[32]), (std::vector<double>{0, 1}));
    EXPECT_EQ(args(standin::calls[33]), (std::vector<double>{0, 1, 0}));
    // then GL's current colour and coordinates go back to what the program set last
    ASSERT_EQ(standin::calls.size(), 40u);
    EXPECT_EQ(std::string(standin::calls[38].name), "glColor3f");
    EXPECT_EQ(args(standin::calls[38]), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(std::string(standin::calls[39].name), "glTexCoord2f");
    EXPECT_EQ(args(standin::calls[39]), (std::vector<double>{0, 1}));
}

TEST_F(Shims, WireframeDropsBackFacesAndLeavesLinesAlone)
{
    web_glPolygonMode(GL_FRONT, GL_LINE);
    standin::modelview[0] = -1.0f;  // a mirror: the fan now winds clockwise on the screen
    draw_fan();
    EXPECT_EQ(standin::names(), (std::vector<std::string>{"glColor3f", "glTexCoord2f"}));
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
    EXPECT_EQ(standin::calls.front().arg[0], GL_TRIANGLE_FAN);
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
        ASSERT_FALSE(standin::calls.empty()) << c.what;
        EXPECT_EQ(standin::calls[0].arg[0], c.edges ? GL_LINES : c.mode) << c.what;
        EXPECT_EQ(standin::count("glVertex3f"), c.edges ? 2 * c.edges : (int)c.points.size()) << c.what;
    }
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
