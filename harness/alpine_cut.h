// SPDX-License-Identifier: MIT
// alpine_cut.h -- a synthetic 20 km alpine cut at true scale: the field, and a folder of it as the importer writes one.
//
// A stand-in for a real mountain cut that needs no download: massifs and
// ridged valleys from 600 to 3,600 m over 20 km (78.125 m a world unit),
// so rough at true scale that the level of detail has real work.  Every
// figure is computed here from fixed seeds.
#pragma once

#include <string>

namespace alpine {

constexpr double SIDE_M = 20000.0;                   // the square's side
constexpr double METRES_PER_UNIT = SIDE_M / 256.0;   // 78.125
constexpr double LOWEST_M = 600.0, HIGHEST_M = 3600.0;
constexpr double HEIGHTS_STEP_M = 0.25;              // of heights.pgm

// metres of grid vertex (row, col), each 0..256
double metres(int row, int col);

// heightmap.bmp, waves.bmp, ground.bmp, place.txt and heights.pgm of the
// cut into dir (which must exist), the same field stretched over a square
// of side_m (a 5 km one stands eight times taller in world units than a
// 40 km one); false when a file cannot be written
bool write_folder(const std::string& dir, double side_m = SIDE_M);

}  // namespace alpine
