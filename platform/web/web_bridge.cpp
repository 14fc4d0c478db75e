// SPDX-License-Identifier: MIT
// web_bridge.cpp -- what the page asks of the program: the folder check, a restart on new files, the fill mode, and the camera for the tests.
#include "app/camera.h"
#include "app/window.h"
#include "common/shared.h"
#include "importer/check/check.h"
#include "platform/web/page_calls.h"

#include <string>

extern "C" {

// the problems orvanel-import --check finds in folder dir of the in-memory
// file system, one line each; "" when all three files fit
const char* web_check_folder(const char* dir)
{
    static std::string text;  // lives until the next call; the page copies it at once
    text.clear();
    for (const std::string& line : importer::check_folder(dir))
        text += line + "\n";
    return text.c_str();
}

// Start again on the files of the working directory without leaving the
// page: what main does after opening the window, through the program's own
// loading (textures and terrain re-read, the camera at its start), with no
// button held and filled polygons, as at a first start.
void web_restart(void)
{
    release_textures();
    input = InputState{};
    if (!fill_mode)
        toggle_fill_mode();
    init_scene();
}

// 1 while the program draws filled polygons, 0 in wireframe
int web_fill_mode(void) { return fill_mode; }

// field k of the camera: x, y, z, pitch, yaw, roll (k 0..5); 0 otherwise
float web_camera_field(int k)
{
    const float fields[6] = {camera.x, camera.y, camera.z, camera.pitch, camera.yaw, camera.roll};
    return k >= 0 && k < 6 ? fields[k] : 0.0f;
}
}
