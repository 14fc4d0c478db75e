// SPDX-License-Identifier: MIT
// shared.cpp -- the shared state itself, defined below every folder that reads or writes it.
#include "common/shared.h"

Camera camera;
int fill_mode = 1;
unsigned int textures[TEX_COUNT];
