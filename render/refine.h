// SPDX-License-Identifier: MIT
// refine.h -- per-frame edge and quadrant refinement that keeps neighbours agreed.
#pragma once

// set the split bits of every visible node, level 1 up to level 5; with
// no pyramid built there is nothing to split and no flag changes
void refine_pyramid();
