// SPDX-License-Identifier: MIT
// web_gl.cpp -- the web build's shims behind web_gl.h: wireframe lines, clamp, texture mode, true pointer, frame pace.
//
// The shims call the real entry points of the emulation: this file is
// left out of the program's renames (web_renames.h, which it never sees).
#define ORVANEL_WEB_SHIMS
#include "platform/web/web_gl.h"

#include "platform/web/outline.h"
#include "platform/web/page_calls.h"

extern "C" {
// the pointer's position in canvas pixels, as GLUT last computed it (web_library.js)
int web_pointer_x(void);
int web_pointer_y(void);
// show title as the page's title and heading (web_library.js)
void web_set_title(const char* title);
}

// ---- wireframe ----

struct OutlineVertex {
    float x, y, z;
    float s, t;     // texture coordinates in effect at the vertex
    float r, g, b;  // colour in effect at the vertex
};

static GLenum front_mode = GL_FILL;         // what glPolygonMode set for front faces
static bool outlining = false;              // inside a glBegin/glEnd drawn as lines
static GLenum outline_mode;                 // that primitive's mode
static OutlineVertex outline_vertices[OUTLINE_MAX_VERTICES];
static int outline_count;
static float current_tex[2] = {0.0f, 0.0f};           // GL's current texture coordinates
static float current_color[3] = {1.0f, 1.0f, 1.0f};   // and colour, as the program last set them

// remember the front faces' mode: the emulation's own glPolygonMode does nothing
void web_glPolygonMode(GLenum face, GLenum mode)
{
    // the program culls back faces: only the front faces' mode shows
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        front_mode = mode;
}

// start a primitive, or its buffer when it is to be drawn as lines
void web_glBegin(GLenum mode)
{
    if (front_mode == GL_LINE && outline_is_polygon(mode)) {
        outlining = true;
        outline_mode = mode;
        outline_count = 0;
        return;
    }
    glBegin(mode);
}

// the current colour, kept for the outline's vertices
void web_glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    current_color[0] = r;
    current_color[1] = g;
    current_color[2] = b;
    if (!outlining)
        glColor3f(r, g, b);
}

// the current texture coordinates, kept for the outline's vertices
void web_glTexCoord2f(GLfloat s, GLfloat t)
{
    current_tex[0] = s;
    current_tex[1] = t;
    if (!outlining)
        glTexCoord2f(s, t);
}

// a vertex, or its place in the buffer (a fan of the terrain has at most 10)
void web_glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!outlining) {
        glVertex3f(x, y, z);
        return;
    }
    if (outline_count < OUTLINE_MAX_VERTICES)
        outline_vertices[outline_count++] = {x, y, z, current_tex[0], current_tex[1],
                                             current_color[0], current_color[1], current_color[2]};
}

// one end of an outline segment, with the attributes it had in the polygon
static void emit_outline_vertex(const OutlineVertex& v)
{
    glColor3f(v.r, v.g, v.b);
    glTexCoord2f(v.s, v.t);
    glVertex3f(v.x, v.y, v.z);
}

// the buffered primitive's front-facing edges as GL_LINES
static void draw_outline()
{
    float modelview[16], projection[16], mvp[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    outline_multiply(projection, modelview, mvp);
    float clip[OUTLINE_MAX_VERTICES][4];
    for (int k = 0; k < outline_count; k++)
        outline_transform(mvp, outline_vertices[k].x, outline_vertices[k].y, outline_vertices[k].z, clip[k]);
    OutlineEdge edges[OUTLINE_MAX_EDGES];
    int n = outline_edges(outline_mode, outline_count, clip, edges);
    if (n > 0) {
        glBegin(GL_LINES);
        for (int k = 0; k < n; k++) {
            emit_outline_vertex(outline_vertices[edges[k].a]);
            emit_outline_vertex(outline_vertices[edges[k].b]);
        }
        glEnd();
    }
    // leave GL's current colour and coordinates where the program set them
    glColor3f(current_color[0], current_color[1], current_color[2]);
    glTexCoord2f(current_tex[0], current_tex[1]);
}

// end the primitive, drawing the buffered one's outline
void web_glEnd(void)
{
    if (!outlining) {
        glEnd();
        return;
    }
    outlining = false;
    draw_outline();
}

// ---- textures ----

// a texture parameter, with GL_CLAMP as WebGL's nearest, clamp to edge
void web_glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    bool wrap = pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T;
    glTexParameteri(target, pname, wrap && param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
}

// a texture environment setting in the form the emulation handles
void web_glTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    // the emulation takes the mode only as an integer
    if (pname == GL_TEXTURE_ENV_MODE)
        glTexEnvi(target, pname, (GLint)param);
    else
        glTexEnvf(target, pname, param);
}

// ---- window, input and pace ----

// the window, its title shown by the page as well
int web_glutCreateWindow(const char* title)
{
    web_set_title(title);
    return glutCreateWindow(title);
}

static void (*program_motion)(int, int);
static void (*program_display)(void);
static void (*program_idle)(void);
static long frames_drawn;

// GLUT's motion callback passes the position before the move: use the one after it
static void motion_at_pointer(int, int) { program_motion(web_pointer_x(), web_pointer_y()); }

// install the program's motion callback behind one that passes the pointer's position now
void web_glutMotionFunc(void (*func)(int x, int y))
{
    program_motion = func;
    glutMotionFunc(func ? motion_at_pointer : nullptr);
}

// a frame as freeglut's loop runs it: draw, then one idle pass (which asks for the next frame)
static void frame(void)
{
    program_display();
    frames_drawn++;
    if (program_idle)
        program_idle();
}

// install the program's display callback inside the frame that runs the idle pass
void web_glutDisplayFunc(void (*func)(void))
{
    program_display = func;
    glutDisplayFunc(func ? frame : nullptr);
}

// keep the idle callback for the frame to run
void web_glutIdleFunc(void (*func)(void))
{
    // not on GLUT's timer: that runs it several times per drawn frame
    program_idle = func;
}

// frames drawn since the start
long web_frames_drawn(void) { return frames_drawn; }
