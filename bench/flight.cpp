// SPDX-License-Identifier: MIT
// flight.cpp -- a swaying flight over the loaded terrain, its triangles counted in the stand-in, and its frames timed.
#include "bench/flight.h"

#include "app/camera.h"
#include "render/scene.h"
#include "render/scene_internal.h"
#include "tests/gl_standin.h"

#include <cmath>

namespace bench {

std::vector<Camera> swaying_flight()
{
    const Camera from = camera;
    std::vector<Camera> flight;
    for (int s = 0; s < FLIGHT_STEPS; s++) {
        // Yaw is set outright rather than added to, so the path sways about heading 0 whatever the
        // starting yaw; 120 steps of 0.08 rad make about one and a half swings.
        camera.yaw = 35.0f * std::sin(s * 0.08f);
        step_camera(MOVE_STEP);
        flight.push_back(camera);
    }
    camera = from;
    return flight;
}

long terrain_triangles()
{
    update_lod();
    standin::begin_count = standin::end_count = standin::vertex_count = 0;
    draw_visible_roots();
    // Taking two off per begin sums k - 2 over the fans: fans of 6 and 10 vertices give 16 - 4 =
    // 12.
    return standin::vertex_count - 2 * standin::begin_count;
}

void frames_along(benchmark::State& state, const std::vector<Camera>& flight, const Camera& start_pose)
{
    long triangles = 0;
    // Counted ahead of the timed loop, so this pass adds nothing to the frame times.
    for (const Camera& pose : flight) {
        camera = pose;
        triangles += terrain_triangles();
    }
    size_t k = 0;
    for (auto _ : state) {
        // The flight must hold at least one pose, for this index and the remainder below.
        camera = flight[k];
        k = (k + 1) % flight.size();
        render_scene();
        benchmark::ClobberMemory();
    }
    state.counters["mean_triangles"] = (double)triangles / (double)flight.size();
    camera = start_pose;
}

}  // namespace bench
