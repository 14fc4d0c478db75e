// SPDX-License-Identifier: MIT
// play.cpp -- playing a path in the window: the camera set each idle pass, controls handed back on input.
#include "film/play.h"

#include "app/camera.h"
#include "common/shared.h"
#include "film/path.h"

#include "common/opengl.h"

namespace {

int play_frames = 0;   // the path's length in frames
int play_next = 0;     // the frame the next idle pass shows
bool playing = false;

}  // namespace

void play_path(int frames)
{
    play_frames = frames;
    play_next = 1;
    playing = frames > 1;
    camera = path_camera(0, frames);
    glutIdleFunc(play_idle);
    glutKeyboardFunc(play_key);
    glutMouseFunc(play_mouse_button);
}

bool path_playing() { return playing; }

void play_idle()
{
    if (!playing) {
        on_idle();
        return;
    }
    camera = path_camera(play_next, play_frames);
    playing = ++play_next < play_frames;
    glutPostRedisplay();
}

void play_key(unsigned char key, int x, int y)
{
    playing = false;
    on_key(key, x, y);
}

void play_mouse_button(int button, int state, int x, int y)
{
    playing = false;
    on_mouse_button(button, state, x, y);
}
