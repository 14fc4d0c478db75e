// SPDX-License-Identifier: MIT
// web_gl.cpp -- the web build's shims behind web_gl.h: batched polygons, wireframe lines, clamp, texture mode, true pointer, frame pace.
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

static float current_tex[2] = {0.0f, 0.0f};           // GL's current texture coordinates
static float current_color[3] = {1.0f, 1.0f, 1.0f};   // and colour, as the program last set them

// ---- batches ----
//
// The emulation draws every glBegin/glEnd on its own (a buffer upload, a
// program and its attributes set up, one draw): thousands of fans a frame
// cost far more than their vertices.  Filled polygons are gathered here as
// triangles instead (and the wireframe's outlines as lines), with the
// attributes each vertex had, and handed over in one glDrawArrays when
// anything else is called that may change how they are drawn (the FLUSH
// lines of common/gl_calls.def), before a primitive that is not batched,
// and when the buffer is full.  The triangles wind as their polygons did
// and a quad is split as the emulation splits it, so the pixels are the
// ones the emulation drew a primitive at a time.

// the emulation copies a draw's vertices into a buffer of at most 2 MiB (GL_MAX_TEMP_BUFFER_SIZE)
static_assert(sizeof(WebBatchVertex) * WEB_BATCH_MAX_VERTICES <= 2 * 1024 * 1024, "a batch must fit one draw");
static_assert(WEB_BATCH_MAX_VERTICES % 6 == 0, "a full batch ends on a whole triangle and a whole line");

static WebBatchVertex batch[WEB_BATCH_MAX_VERTICES];
static int batch_count;
static GLenum batch_primitive = GL_TRIANGLES;  // GL_TRIANGLES, or GL_LINES for the wireframe
static bool batch_tex, batch_color;  // the batch's primitives set coordinates, colours inside glBegin/glEnd

static bool batching = false;        // inside a glBegin/glEnd gathered into the batch
static GLenum batch_mode;            // that primitive's mode
static int primitive_count;          // its vertices so far
static WebBatchVertex primitive_first;
static WebBatchVertex primitive_last[4];  // its latest vertices, vertex k at k & 3
static bool primitive_tex, primitive_color;

// a colour component as the emulation's immediate mode stores it: clamped, times 255, truncated
static unsigned char color_byte(float c)
{
    double v = c < 0.0f ? 0.0 : c > 1.0f ? 1.0 : (double)c;
    return (unsigned char)(v * 255.0);
}

bool web_batched_mode(GLenum mode)
{
    switch (mode) {
    case GL_TRIANGLES: case GL_TRIANGLE_STRIP: case GL_TRIANGLE_FAN:
    case GL_QUADS: case GL_QUAD_STRIP: case GL_POLYGON:
        return true;
    default:
        return false;
    }
}

int web_triangles_at(GLenum mode, int k, int out[2][3])
{
    switch (mode) {
    case GL_TRIANGLES:
        if (k % 3 != 2)
            return 0;
        out[0][0] = k - 2, out[0][1] = k - 1, out[0][2] = k;
        return 1;
    case GL_TRIANGLE_STRIP:  // every other triangle turned, so that all wind alike
        if (k < 2)
            return 0;
        out[0][0] = k & 1 ? k - 1 : k - 2, out[0][1] = k & 1 ? k - 2 : k - 1, out[0][2] = k;
        return 1;
    case GL_TRIANGLE_FAN: case GL_POLYGON:
        if (k < 2)
            return 0;
        out[0][0] = 0, out[0][1] = k - 1, out[0][2] = k;
        return 1;
    case GL_QUADS: case GL_QUAD_STRIP: {  // a quad a b c d as a b c, a c d, as the emulation splits it
        bool strip = mode == GL_QUAD_STRIP;
        if (strip ? k < 3 || !(k & 1) : k % 4 != 3)
            return 0;
        int a = k - 3, b = k - 2, c = strip ? k : k - 1, d = strip ? k - 1 : k;
        out[0][0] = a, out[0][1] = b, out[0][2] = c;
        out[1][0] = a, out[1][1] = c, out[1][2] = d;
        return 2;
    }
    default:
        return 0;
    }
}

// the batch's triangles to the emulation in one draw, from interleaved arrays
static void flush_batch()
{
    if (batch_count == 0)
        return;
    const GLsizei stride = sizeof(WebBatchVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, &batch[0].x);
    if (batch_tex) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, &batch[0].s);
    }
    if (batch_color) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, batch[0].rgba);
    }
    glDrawArrays(batch_primitive, 0, batch_count);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (batch_tex)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (batch_color)
        glDisableClientState(GL_COLOR_ARRAY);
    batch_count = 0;
    batch_tex = batch_color = false;
}

// one vertex of a triangle or line into the batch, which is handed over
// first when full or of the other kind; tex, color: whether it was given
// its own coordinates, colour
static void add_to_batch(GLenum primitive, const WebBatchVertex& v, bool tex, bool color)
{
    if (batch_count == WEB_BATCH_MAX_VERTICES || (batch_count > 0 && primitive != batch_primitive))
        flush_batch();
    batch_primitive = primitive;
    batch_tex |= tex;
    batch_color |= color;
    batch[batch_count++] = v;
}

// vertex k of the open primitive, as it was given
static const WebBatchVertex& primitive_vertex(int k) { return k == 0 ? primitive_first : primitive_last[k & 3]; }

// a vertex of a batched primitive: the triangles it completes go into the batch
static void batch_vertex(float x, float y, float z)
{
    WebBatchVertex v = {x, y, z, current_tex[0], current_tex[1],
                        {color_byte(current_color[0]), color_byte(current_color[1]), color_byte(current_color[2]), 255}};
    int k = primitive_count++;
    if (k == 0)
        primitive_first = v;
    primitive_last[k & 3] = v;
    int triangles[2][3];
    int n = web_triangles_at(batch_mode, k, triangles);
    for (int t = 0; t < n; t++)
        for (int corner = 0; corner < 3; corner++)
            add_to_batch(GL_TRIANGLES, primitive_vertex(triangles[t][corner]), primitive_tex, primitive_color);
}

int web_batch_size(void) { return batch_count; }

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

// remember the front faces' mode: the emulation's own glPolygonMode does nothing
void web_glPolygonMode(GLenum face, GLenum mode)
{
    flush_batch();
    // the program culls back faces: only the front faces' mode shows
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        front_mode = mode;
}

// start a primitive: gathered into the batch when filled, buffered when drawn as lines
void web_glBegin(GLenum mode)
{
    if (front_mode != GL_LINE && web_batched_mode(mode)) {
        batching = true;
        batch_mode = mode;
        primitive_count = 0;
        primitive_tex = primitive_color = false;
        return;
    }
    if (front_mode == GL_LINE && outline_is_polygon(mode)) {
        outlining = true;
        outline_mode = mode;
        outline_count = 0;
        return;
    }
    flush_batch();  // what was batched comes first
    glBegin(mode);
}

// the current colour, kept for the batch's and the outline's vertices
void web_glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    bool changed = r != current_color[0] || g != current_color[1] || b != current_color[2];
    current_color[0] = r;
    current_color[1] = g;
    current_color[2] = b;
    if (batching) {
        primitive_color = true;
        return;
    }
    // a batch drawn in one colour takes GL's current one: it must not change under it
    if (changed && !batch_color)
        flush_batch();
    if (!outlining)
        glColor3f(r, g, b);
}

// the current texture coordinates, kept for the batch's and the outline's vertices
void web_glTexCoord2f(GLfloat s, GLfloat t)
{
    current_tex[0] = s;
    current_tex[1] = t;
    if (batching)
        primitive_tex = true;
    else if (!outlining)
        glTexCoord2f(s, t);
}

// a vertex: into the batch, or its place in the outline's buffer (a fan of the terrain has at most 10)
void web_glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (batching) {
        batch_vertex(x, y, z);
        return;
    }
    if (!outlining) {
        glVertex3f(x, y, z);
        return;
    }
    if (outline_count < OUTLINE_MAX_VERTICES)
        outline_vertices[outline_count++] = {x, y, z, current_tex[0], current_tex[1],
                                             current_color[0], current_color[1], current_color[2]};
}

// one end of an outline segment into the batch, with the attributes it had in the polygon
static void emit_outline_vertex(const OutlineVertex& v)
{
    WebBatchVertex b = {v.x, v.y, v.z, v.s, v.t, {color_byte(v.r), color_byte(v.g), color_byte(v.b), 255}};
    add_to_batch(GL_LINES, b, true, true);
}

// the buffered primitive's front-facing edges as lines of the batch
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
    for (int k = 0; k < n; k++) {
        emit_outline_vertex(outline_vertices[edges[k].a]);
        emit_outline_vertex(outline_vertices[edges[k].b]);
    }
}

// end the primitive, drawing the buffered one's outline (a batched one waits for its batch)
void web_glEnd(void)
{
    if (batching) {
        batching = false;
        return;
    }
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
    flush_batch();
    bool wrap = pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T;
    glTexParameteri(target, pname, wrap && param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
}

// a texture environment setting in the form the emulation handles
void web_glTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    flush_batch();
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
    flush_batch();  // nothing of the frame left behind, even without a swap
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

// ---- the calls that hand the batch over first ----

#define WEB_FLUSHING_FLUSH(ret, fn, params, args) \
    ret web_##fn params                           \
    {                                             \
        flush_batch();                            \
        return fn args;                           \
    }
#define WEB_FLUSHING_SHIM(ret, fn, params, args)
#define WEB_FLUSHING_REAL(ret, fn, params, args)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) WEB_FLUSHING_##web(ret, fn, params, args)
#include "common/gl_calls.def"
#undef GL_CALL
#undef WEB_FLUSHING_REAL
#undef WEB_FLUSHING_SHIM
#undef WEB_FLUSHING_FLUSH
