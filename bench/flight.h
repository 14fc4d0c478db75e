// SPDX-License-Identifier: MIT
// flight.h -- what the frame benchmarks share: a swaying flight over the loaded terrain, its triangles, and its frames timed.
#pragma once

#include "common/shared.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

constexpr int FLIGHT_STEPS = 120;  // poses of a flight

// the poses of steps from the camera's pose along a heading that sways
// from side to side; the camera is left where it was
std::vector<Camera> swaying_flight();

// triangles of the terrain fans at the camera's pose: a fan of k vertices has k - 2
long terrain_triangles();

// one iteration a frame of the flight, the poses taken in turn, with the
// mean triangles a frame as a counter; the camera at start_pose after
void frames_along(benchmark::State& state, const std::vector<Camera>& flight, const Camera& start_pose);

}  // namespace bench
