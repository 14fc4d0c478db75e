// SPDX-License-Identifier: MIT
// test_shims.cpp -- the web shims against a small recording GL of their own: wireframe lines, clamp, texture mode, pointer, pace.
//
// The shims call the real entry points of the browser's emulation; here a
// few of those are recorded instead, so the shims' calls can be read back.
#include "platform/web/web_gl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Call {
    std::string name;
    std::vector<double> args;
};
std::vector<Call> calls;
float fake_modelview[16], fake_projection[16];
int pointer_x, pointer_y;
void (*glut_motion)(int, int);
void (*glut_display)(void);
std::vector<std::string> order;  // what the program's callbacks saw, in order

void record(const char* name, std::vector<double> args) { calls.push_back({name, args}); }

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        out.push_back(c.name);
    return out;
}

void identity(float m[16])
{
    for (int k = 0; k < 16; k++)
        m[k] = k % 5 == 0 ? 1.0f : 0.0f;
}

}  // namespace

// ---- what the shims call ----
extern "C" {
void glBegin(GLenum mode) { record("glBegin", {(double)mode}); }
void glEnd(void) { record("glEnd", {}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", {x, y, z}); }
void glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f", {s, t}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); }
void glGetFloatv(GLenum pname, GLfloat* out)
{
    const float* m = pname == GL_MODELVIEW_MATRIX ? fake_modelview : fake_projection;
    for (int k = 0; k < 16; k++)
        out[k] = m[k];
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) { record("glTexParameteri", {(double)target, (double)pname, (double)param}); }
void glTexEnvi(GLenum target, GLenum pname, GLint param) { record("glTexEnvi", {(double)target, (double)pname, (double)param}); }
void glTexEnvf(GLenum target, GLenum pname, GLfloat param) { record("glTexEnvf", {(double)target, (double)pname, param}); }
int glutCreateWindow(const char* title) { record(("glutCreateWindow " + std::string(title)).c_str(), {}); return 1; }
void glutMotionFunc(void (*f)(int, int)) { glut_motion = f; }
void glutDisplayFunc(void (*f)(void)) { glut_display = f; }
int web_pointer_x(void) { return pointer_x; }
int web_pointer_y(void) { return pointer_y; }
void web_set_title(const char* title) { record(("title " + std::string(title)).c_str(), {}); }
}

namespace {

class Shims : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        order.clear();
        identity(fake_modelview);
        identity(fake_projection);
        web_polygon_mode(GL_FRONT, GL_FILL);
    }
};

// a fan of two counter-clockwise triangles with a colour and coordinates per vertex
void draw_fan()
{
    web_begin(GL_TRIANGLE_FAN);
    web_color3f(1, 0, 0);
    web_tex_coord2f(0, 0);
    web_vertex3f(0, 0, 0);
    web_color3f(0, 1, 0);
    web_tex_coord2f(1, 0);
    web_vertex3f(1, 0, 0);
    web_color3f(0, 0, 1);
    web_tex_coord2f(1, 1);
    web_vertex3f(1, 1, 0);
    web_tex_coord2f(0, 1);
    web_vertex3f(0, 1, 0);
    web_end();
}

TEST_F(Shims, FilledPolygonsPassStraightThrough)
{
    draw_fan();
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls.front().name, "glBegin");
    EXPECT_EQ(calls.front().args[0], GL_TRIANGLE_FAN);
    EXPECT_EQ(calls.back().name, "glEnd");
}

TEST_F(Shims, WireframeDrawsEachFrontEdgeWithItsVertexAttributes)
{
    web_polygon_mode(GL_FRONT, GL_LINE);
    draw_fan();
    // one GL_LINES primitive: 2 triangles x 3 edges x 2 ends, each end colour, coordinates, vertex
    ASSERT_GE(calls.size(), 2u + 36u);
    EXPECT_EQ(calls[0].name, "glBegin");
    EXPECT_EQ(calls[0].args[0], GL_LINES);
    EXPECT_EQ(calls[37].name, "glEnd");
    // the first edge runs from the centre (red, 0 0) to the second vertex (green, 1 0)
    EXPECT_EQ(calls[1].args, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(calls[2].args, (std::vector<double>{0, 0}));
    EXPECT_EQ(calls[3].args, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(calls[4].args, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(calls[5].args, (std::vector<double>{1, 0}));
    EXPECT_EQ(calls[6].args, (std::vector<double>{1, 0, 0}));
    // the last edge starts at the last vertex, which kept the colour set before it (blue)
    EXPECT_EQ(calls[31].args, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(calls[32].args, (std::vector<double>{0, 1}));
    EXPECT_EQ(calls[33].args, (std::vector<double>{0, 1, 0}));
    // then GL's current colour and coordinates go back to what the program set last
    ASSERT_EQ(calls.size(), 40u);
    EXPECT_EQ(calls[38].name, "glColor3f");
    EXPECT_EQ(calls[38].args, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(calls[39].name, "glTexCoord2f");
    EXPECT_EQ(calls[39].args, (std::vector<double>{0, 1}));
}

TEST_F(Shims, WireframeDropsBackFacesAndLeavesLinesAlone)
{
    web_polygon_mode(GL_FRONT, GL_LINE);
    fake_modelview[0] = -1.0f;  // a mirror: the fan now winds clockwise on the screen
    draw_fan();
    EXPECT_EQ(names(), (std::vector<std::string>{"glColor3f", "glTexCoord2f"}));
    calls.clear();
    web_begin(GL_LINES);
    web_vertex3f(0, 0, 0);
    web_vertex3f(1, 0, 0);
    web_end();
    EXPECT_EQ(names(), (std::vector<std::string>{"glBegin", "glVertex3f", "glVertex3f", "glEnd"}));
    // and F again fills
    web_polygon_mode(GL_FRONT, GL_FILL);
    calls.clear();
    draw_fan();
    EXPECT_EQ(calls.front().args[0], GL_TRIANGLE_FAN);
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
        calls.clear();
        web_tex_parameteri(GL_TEXTURE_2D, c.pname, c.param);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<double>{GL_TEXTURE_2D, (double)c.pname, (double)c.expected}));
    }
    calls.clear();
    web_tex_envf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    web_tex_envf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    EXPECT_EQ(names(), (std::vector<std::string>{"glTexEnvi", "glTexEnvf"}));
    EXPECT_EQ(calls[0].args[2], GL_MODULATE);
}

void program_motion(int x, int y) { order.push_back("motion " + std::to_string(x) + " " + std::to_string(y)); }
void program_display() { order.push_back("display"); }
void program_idle() { order.push_back("idle"); }

TEST_F(Shims, MotionGetsThePointerNowAndEachFrameOneIdlePassAfterDrawing)
{
    web_motion_func(program_motion);
    pointer_x = 140;
    pointer_y = 90;
    glut_motion(100, 90);  // GLUT passes where the pointer was
    web_display_func(program_display);
    web_idle_func(program_idle);
    long before = web_frames_drawn();
    glut_display();
    glut_display();
    EXPECT_EQ(order, (std::vector<std::string>{"motion 140 90", "display", "idle", "display", "idle"}));
    EXPECT_EQ(web_frames_drawn(), before + 2);
    web_create_window("OpenGL Demo - Orvanel");
    EXPECT_EQ(names(), (std::vector<std::string>{"title OpenGL Demo - Orvanel", "glutCreateWindow OpenGL Demo - Orvanel"}));
}

}  // namespace
