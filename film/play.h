// SPDX-License-Identifier: MIT
// play.h -- a path flown in the window, one step a frame, until a key or a mouse button takes over.
#pragma once

// Puts the camera at the path's first frame and installs the callbacks
// that fly the path over `frames` frames; a key or a mouse button gives
// the program's controls back where the camera is, as does the path's end.
void play_path(int frames);

// is the path still flying the camera?
bool path_playing();

// GLUT idle callback while a path may play: the next step, else the program's own
void play_idle();
// GLUT keyboard callback: the controls back, then the key as the program takes it
void play_key(unsigned char key, int x, int y);
// GLUT mouse callback: the controls back, then the button as the program takes it
void play_mouse_button(int button, int state, int x, int y);
