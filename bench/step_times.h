// SPDX-License-Identifier: MIT
// step_times.h -- CPU time of each step of the level-of-detail pipeline, the terrain pass and the start-up preparation.
#pragma once

#include "bench/frame_rounds.h"

#include <cmath>
#include <vector>

namespace frame_rate {

constexpr int PIPELINE_RUNS = 200;       // CPU samples of the pipeline at the start pose
constexpr int FLIGHT_PIPELINE_RUNS = 3;  // ... per flight pose
constexpr int PREP_RUNS = 30;            // samples of the start-up preparation

struct PipelineTimes {
    double offsets = NAN, visible = NAN, refine = NAN, total = NAN;  // medians, microseconds
    double terrain = NAN;  // draw_terrain with its GL calls, this thread's CPU
};

// each step of update_lod and the terrain pass at every pose, runs_per_pose times
PipelineTimes pipeline_times(const std::vector<Pose>& poses, int runs_per_pose);

struct PrepTimes {
    bool read = false;
    double shore = NAN, colors = NAN, lighting = NAN, bake = NAN, pyramid = NAN, whole = NAN;  // medians, us
};

// each preparation step, then load_terrain as a whole, PREP_RUNS times
PrepTimes prep_times();

}  // namespace frame_rate
