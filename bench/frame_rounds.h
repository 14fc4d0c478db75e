// SPDX-License-Identifier: MIT
// frame_rounds.h -- the poses, the kinds of frame and the rounds that measure each kind on each pose set.
#pragma once

#include "bench/gl_record.h"
#include "common/shared.h"

#include <cmath>
#include <vector>

namespace frame_rate {

constexpr int START_FRAMES = 120;   // frames of a start-pose measurement
constexpr int FLIGHT_FRAMES = 240;  // one flight pose per frame: one lap
constexpr int FULL_RES_TRIANGLES = GRID_CELLS * GRID_CELLS * 2;  // 131,072

// ---- poses -------------------------------------------------------------------------

struct Pose {
    float x, z, yaw, pitch;
};

// the camera's start in init_scene
Pose start_pose();

// the camera at p, riding the ground as the program keeps it
void place_camera(const Pose& p);

// a camera path, the frames measured on it and one recorded real frame per pose
struct PoseSet {
    const char* name;
    std::vector<Pose> poses;
    int frames;
    std::vector<glrec::Recording> recordings;  // display_frame at poses[k]
};

enum SetId { AT_START, FLIGHT, SET_COUNT };
extern PoseSet pose_sets[SET_COUNT];  // the start pose; one lap of a circle round the middle

// ---- clocks ------------------------------------------------------------------------

// middle value, NAN for none
double median(std::vector<double> values);

// CPU time of this thread in microseconds
double thread_cpu_us();

// monotonic wall clock in seconds
double wall_s();

// ---- the kinds of frame --------------------------------------------------------------

// every cell as two triangles: one strip per grid row band
void draw_full_res_terrain();

// the full grid under the terrain's state
void full_res_terrain_pass();

struct FrameKind {
    const char* name;
    void (*frame)(const PoseSet& set, int k);  // draws and swaps frame k, the camera placed
};

// in the order of KindId
enum KindId { REAL, REPLAY, PIPELINE_REPLAY, FULL_RES, FLOOR, KIND_COUNT };
extern const FrameKind FRAME_KINDS[KIND_COUNT];

// ---- frame measurements ---------------------------------------------------------------

// one measurement, per frame
struct Sample {
    double seconds = NAN;  // wall
    double faults = NAN;   // minor page faults
    double cpu_ms = NAN;   // this thread's CPU
};

// the samples of all rounds, by kind and pose set
struct Samples {
    std::vector<Sample> of[KIND_COUNT][SET_COUNT];
};

// per frame: median wall time and thread CPU of the rounds, faults over all of them
struct Result {
    double ms = NAN, faults = NAN, cpu_ms = NAN;
};

using Results = Result[KIND_COUNT][SET_COUNT];

// every measurement once, in turn, onto samples
void run_round(Samples& samples);

// the rounds of every measurement down to one result
void reduce(const Samples& samples, Results& out);

}  // namespace frame_rate
