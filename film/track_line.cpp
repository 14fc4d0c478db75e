// SPDX-License-Identifier: MIT
// track_line.cpp -- the kept track, drawn as a line strip that follows the ground.
#include "film/track_line.h"

#include "app/ground.h"
#include "app/window.h"
#include "render/scene.h"

#include "common/opengl.h"

#include <cmath>

namespace {

PathKey line_points[MAX_PATH_POINTS];  // x, z; yaw the length up to the point
int line_count = 0;

// one vertex of the line at (x, z) of the grid frame; world z is minus the column
void line_vertex(float x, float z) { glVertex3f(x, ground_surface(x, z) + TRACK_LINE_LIFT, -z); }

}  // namespace

void keep_track_line()
{
    line_count = film_path.kind == PATH_TRACK ? film_path.count : 0;
    for (int i = 0; i < line_count; i++)
        line_points[i] = path_points[i];
}

float ground_surface(float x, float z) { return ground_height(x, 0.0f, z) - (EYE_RISE - EYE_DROP); }

void draw_track_line()
{
    if (line_count == 0)
        return;
    glDisable(GL_TEXTURE_2D);
    glLineWidth(TRACK_LINE_WIDTH);
    glColor3f(TRACK_LINE_COLOR[0], TRACK_LINE_COLOR[1], TRACK_LINE_COLOR[2]);
    glBegin(GL_LINE_STRIP);
    line_vertex(line_points[0].x, line_points[0].z);
    for (int i = 1; i < line_count; i++) {
        const PathKey &a = line_points[i - 1], &b = line_points[i];
        const int steps = (int)ceilf(hypotf(b.x - a.x, b.z - a.z) / TRACK_LINE_STEP);
        for (int k = 1; k <= steps; k++) {
            const float f = (float)k / (float)steps;
            line_vertex(a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f);
        }
    }
    glEnd();
    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);  // as the scene's passes expect it
}

void display_frame_with_track()
{
    begin_frame();
    render_scene();
    draw_track_line();
    glutSwapBuffers();
}
