// SPDX-License-Identifier: MIT
// bench_scale.cpp -- the sample against a true-scale 20 km alpine cut: load to the first frame, and the frame at the same kinds of pose.
//
// Argument 0 is the sample's folder (the three files), 1 the synthetic
// alpine cut (harness/alpine_cut.h: place.txt and heights.pgm beside them),
// 2 the alpine cut's three files alone, as a program that knows nothing
// of the place file draws it.
// The GL stand-in records nothing, so the figures are the program's own
// work and the call overhead; pin it to one core:
//   taskset -c 11 build/bench_scale
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "harness/alpine_cut.h"
#include "bench/flight.h"
#include "common/folder_files.h"
#include "common/shared.h"
#include "render/scene.h"
#include "terrain/prepare.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string folders[3];  // the sample's, the alpine cut's, and its three files alone
int loaded = -1;         // the folder the program state holds
Camera start_pose;
std::vector<Camera> flight;

// the folders and their files, at exit
void remove_folders()
{
    for (const std::string& f : folders) {
        for (const char* name : {HEIGHT_FILE_NAME, WAVES_FILE_NAME, GROUND_FILE_NAME, PLACE_FILE_NAME, HEIGHTS_FILE_NAME})
            std::remove((f + "/" + name).c_str());
        rmdir(f.c_str());
    }
}

// the three folders, written once and removed at exit
void write_folders()
{
    if (!folders[0].empty())
        return;
    std::atexit(remove_folders);
    for (std::string& f : folders)
        f = support::make_temp_dir();
    if (!sample::write_sample_files(folders[0]) || !alpine::write_folder(folders[1]) || !alpine::write_folder(folders[2]))
        std::fprintf(stderr, "bench_scale: cannot write the folders\n");
    for (const char* name : {PLACE_FILE_NAME, HEIGHTS_FILE_NAME})
        std::remove((folders[2] + "/" + name).c_str());
}

// start the program's scene in folder k, as init_scene does, into the silent stand-in
void start_in(int k)
{
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(folders[k].c_str()) != 0)
        return;
    init_scene();
    if (chdir(old) != 0)
        std::perror("chdir back");
}

// folder k loaded, with the start pose and a swaying flight of steps over it
void use_folder(int k)
{
    write_folders();
    if (loaded == k)
        return;
    support::reset_program_state();
    standin::recording = false;
    start_in(k);
    loaded = k;
    start_pose = camera;
    flight = bench::swaying_flight();
}

// init_scene (the files read, the terrain prepared) and the first frame
void BM_LoadToFirstFrame(benchmark::State& state)
{
    write_folders();
    support::reset_program_state();
    standin::recording = false;
    for (auto _ : state) {
        start_in((int)state.range(0));
        render_scene();
        benchmark::ClobberMemory();
    }
    loaded = -1;  // the poses are made afresh by the next benchmark
}
BENCHMARK(BM_LoadToFirstFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FrameStartPose(benchmark::State& state)
{
    use_folder((int)state.range(0));
    camera = start_pose;
    for (auto _ : state) {
        render_scene();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)bench::terrain_triangles();
}
BENCHMARK(BM_FrameStartPose)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// one iteration is one frame of the flight, the poses taken in turn
void BM_FrameFlight(benchmark::State& state)
{
    use_folder((int)state.range(0));
    bench::frames_along(state, flight, start_pose);
}
BENCHMARK(BM_FrameFlight)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// the pipeline alone (view offsets, visibility, refinement) along the flight
void BM_PipelineFlight(benchmark::State& state)
{
    use_folder((int)state.range(0));
    size_t k = 0;
    for (auto _ : state) {
        camera = flight[k];
        k = (k + 1) % flight.size();
        update_lod();
        benchmark::ClobberMemory();
    }
    camera = start_pose;
}
BENCHMARK(BM_PipelineFlight)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// set_exaggeration on the loaded cut: the terrain re-scaled and prepared again, the eye put back
void BM_SetExaggeration(benchmark::State& state)
{
    use_folder(1);
    float x = 1.0f;
    for (auto _ : state) {
        x = x == 1.0f ? 2.0f : 1.0f;
        set_exaggeration(x);
        benchmark::ClobberMemory();
    }
    set_exaggeration(1.0f);
    loaded = -1;  // the poses were made at the exaggeration of the load
}
BENCHMARK(BM_SetExaggeration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
