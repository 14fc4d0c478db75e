// SPDX-License-Identifier: MIT
// projection.cpp -- the window's shape, as the projection last took it.
#include "render/projection.h"

double view_aspect = 640.0 / 480.0;  // the window's opening size, until the first reshape
