// SPDX-License-Identifier: MIT
// scale_bridge.cpp -- what the page's heights control asks of the program: the exaggeration set, the terrain re-prepared at once.
#include "platform/web/page_calls.h"
#include "terrain/prepare.h"
#include "terrain/terrain.h"

extern "C" {

// Heights at x times their true scale (the page's 0.5 .. 5), redrawn from
// the next frame on; 1 when the folder's place file gives them a true
// scale (so x changes them), 0 when its heights are drawn as they are.
int web_set_exaggeration(double x)
{
    set_exaggeration((float)x);
    return heights_scaled ? 1 : 0;
}
}
