// SPDX-License-Identifier: MIT
// visibility_internal.h -- visibility.cpp's test of one vertex, for its tests.
#pragma once

// 1 when grid vertex (row, col), each 0..256, is in the near box or the
// wedge, by this frame's view_offsets
int vertex_in_view(int row, int col);
