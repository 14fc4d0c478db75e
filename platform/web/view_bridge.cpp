// SPDX-License-Identifier: MIT
// view_bridge.cpp -- what the page's links ask of the camera: the view a link holds, put back.
#include "app/ground.h"
#include "common/shared.h"
#include "platform/web/page_calls.h"

#include <cmath>

extern "C" {

// The camera at grid position (x, z) with this heading and tilt, degrees,
// on the ground as a flight leaves it (the link's view, restored); the
// heading taken into -180 .. 180 and the tilt into -90 .. 90, as the camera keeps them.
void web_set_view(double x, double z, double yaw, double pitch)
{
    camera.x = (float)x;
    camera.z = (float)z;
    camera.yaw = (float)std::remainder(yaw, 360.0);
    camera.pitch = (float)std::fmin(90.0, std::fmax(-90.0, pitch));
    put_camera_on_ground();
}
}
