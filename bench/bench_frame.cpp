// SPDX-License-Identifier: MIT
// bench_frame.cpp -- cost of one frame's level-of-detail pipeline and drawing pass over the sample terrain, and of its preparation.
//
// The drawing goes into the GL stand-in with recording off, so only the
// program's own work and the call overhead are measured.  Poses: the
// start pose, and a fixed flight of steps along a swaying heading.
#include "app/camera.h"
#include "bench/flight.h"
#include "app/ground.h"
#include "common/shared.h"
#include "render/refine.h"
#include "render/scene.h"
#include "render/scene_internal.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "sample/sample_terrain.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

Camera start_pose;
std::vector<Camera> flight;

// the sample terrain prepared as at start-up, and the poses over it
void prepare_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    support::reset_program_state();
    std::string dir = support::make_temp_dir();
    std::string path = support::write_file(dir + "/heightmap.bmp", sample::heightmap_bmp());
    textures[TEX_GROUND] = 1;
    textures[TEX_WAVES] = 2;
    textures[TEX_TERRAIN] = 3;
    load_terrain(path.c_str());
    std::remove(path.c_str());
    rmdir(dir.c_str());

    camera = {128.5f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    camera.y = ground_height(camera.x, camera.y, camera.z);
    start_pose = camera;
    flight = bench::swaying_flight();
    standin::reset();
    standin::recording = false;
}

void BM_PipelineStartPose(benchmark::State& state)
{
    prepare_once();
    camera = start_pose;
    for (auto _ : state) {
        update_lod();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)bench::terrain_triangles();
}
BENCHMARK(BM_PipelineStartPose)->Unit(benchmark::kMicrosecond);

// each step of the pipeline alone, at the start pose (arg 0) or over the
// flight (arg 1, one pose per iteration); the steps before it run untimed
void pipeline_step(benchmark::State& state, int step)
{
    prepare_once();
    size_t k = 0;
    for (auto _ : state) {
        camera = state.range(0) ? flight[k] : start_pose;
        k = (k + 1) % flight.size();
        state.PauseTiming();
        if (step > 0)
            update_view_offsets();
        if (step > 1)
            mark_visible_nodes();
        state.ResumeTiming();
        if (step == 0)
            update_view_offsets();
        else if (step == 1)
            mark_visible_nodes();
        else
            refine_pyramid();
        benchmark::ClobberMemory();
    }
    camera = start_pose;
}
void BM_UpdateViewOffsets(benchmark::State& state) { pipeline_step(state, 0); }
void BM_MarkVisibleNodes(benchmark::State& state) { pipeline_step(state, 1); }
void BM_RefinePyramid(benchmark::State& state) { pipeline_step(state, 2); }
BENCHMARK(BM_UpdateViewOffsets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkVisibleNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefinePyramid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawPassStartPose(benchmark::State& state)
{
    prepare_once();
    camera = start_pose;
    long triangles = bench::terrain_triangles();
    for (auto _ : state) {
        draw_visible_roots();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)triangles;
}
BENCHMARK(BM_DrawPassStartPose)->Unit(benchmark::kMicrosecond);

void BM_RenderSceneStartPose(benchmark::State& state)
{
    prepare_once();
    camera = start_pose;
    long triangles = bench::terrain_triangles();
    for (auto _ : state) {
        render_scene();
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = (double)triangles;
}
BENCHMARK(BM_RenderSceneStartPose)->Unit(benchmark::kMicrosecond);

// one iteration is one frame of the flight, the poses taken in turn
void BM_RenderSceneFlight(benchmark::State& state)
{
    prepare_once();
    bench::frames_along(state, flight, start_pose);
}
BENCHMARK(BM_RenderSceneFlight)->Unit(benchmark::kMicrosecond);

// the whole start-up preparation from the sample's height file: reading,
// shore, colours, lighting, the baked texture (uploaded into the stand-in)
// and the pyramid; it leaves the terrain as it found it
void BM_LoadTerrain(benchmark::State& state)
{
    prepare_once();
    std::string dir = support::make_temp_dir();
    std::string path = support::write_file(dir + "/heightmap.bmp", sample::heightmap_bmp());
    for (auto _ : state)
        load_terrain(path.c_str());
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_LoadTerrain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
