// SPDX-License-Identifier: MIT
// window.cpp -- one-time scene set-up and the per-frame display and reshape callbacks.
#include "app/window.h"

#include "app/ground.h"
#include "common/shared.h"
#include "render/occlusion.h"
#include "render/projection.h"
#include "render/scene.h"
#include "terrain/bitmap.h"
#include "terrain/prepare.h"

#include "common/opengl.h"


constexpr GLfloat FOG_COLOR[4] = {0.6f, 0.6f, 0.8f, 1.0f};
constexpr GLfloat FOG_DENSITY = 0.005f;

void open_window()
{
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("OpenGL Demo - Orvanel");
}

void init_scene()
{
    camera = {128.5f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    glGenTextures(TEX_COUNT, textures);
    load_texture_bmp(GROUND_FILE_NAME, TEX_GROUND);
    load_texture_bmp(WAVES_FILE_NAME, TEX_WAVES);
    terrain_rescaled = put_camera_on_ground;
    load_terrain(HEIGHT_FILE_NAME);
    // needs the prepared terrain; 20.0 above was only a placeholder
    put_camera_on_ground();

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // fog is set up here, switched on only for the terrain pass
    glFogfv(GL_FOG_COLOR, FOG_COLOR);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, FOG_DENSITY);
}

void begin_frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
}

void display_frame()
{
    begin_frame();
    render_scene();
    glutSwapBuffers();
}

void toggle_fill_mode()
{
    if (fill_mode != 0) {
        fill_mode = 0;
        glPolygonMode(GL_FRONT, GL_LINE);
    } else {
        fill_mode = 1;
        glPolygonMode(GL_FRONT, GL_FILL);
    }
}

void reshape_window(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // a minimised window reports height 0: keep the projection finite
    double aspect = height > 0 ? (double)width / (double)height : 1.0;
    view_aspect = aspect;
    gluPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void apply_view_transform(float x, float y, float z, float yaw, float pitch)
{
    glRotatef(-pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    // +z: the camera's z is the column, world z is minus the column
    glTranslatef(-x, -y, z);
}

void release_textures() { glDeleteTextures(TEX_COUNT, textures); }
