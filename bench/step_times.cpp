// SPDX-License-Identifier: MIT
// step_times.cpp -- CPU time of each step of the level-of-detail pipeline, the terrain pass and the start-up preparation.
#include "bench/step_times.h"

#include "app/window.h"
#include "common/bmp_layout.h"
#include "common/shared.h"
#include "render/refine.h"
#include "render/scene.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"

#include "common/opengl.h"

#include <cstring>

namespace frame_rate {

// ---- CPU time of the level-of-detail pipeline and the terrain pass ------------------------

// each step of update_lod timed on its own, all runs back to back as the
// figures in docs/performance.md were taken; then, in a pass of its own,
// the terrain pass into an opened frame, glFinish outside the clock so
// that frames do not pile up
PipelineTimes pipeline_times(const std::vector<Pose>& poses, int runs_per_pose)
{
    std::vector<double> offsets_us, visible_us, refine_us, total_us, terrain_us;
    for (const Pose& p : poses) {
        place_camera(p);
        for (int k = 0; k < runs_per_pose; k++) {
            double t0 = thread_cpu_us();
            update_view_offsets();
            double t1 = thread_cpu_us();
            mark_visible_nodes();
            double t2 = thread_cpu_us();
            refine_pyramid();
            double t3 = thread_cpu_us();
            offsets_us.push_back(t1 - t0);
            visible_us.push_back(t2 - t1);
            refine_us.push_back(t3 - t2);
            total_us.push_back(t3 - t0);
        }
    }
    for (const Pose& p : poses) {
        place_camera(p);
        for (int k = 0; k < runs_per_pose; k++) {
            begin_frame();
            update_lod();
            double t0 = thread_cpu_us();
            draw_terrain();
            terrain_us.push_back(thread_cpu_us() - t0);
            glFinish();
        }
    }
    return {median(offsets_us), median(visible_us), median(refine_us), median(total_us), median(terrain_us)};
}

// ---- start-up preparation ------------------------------------------------------------------

// each preparation step on its own, from the heights as read, in
// prepare_terrain's order (so every run leaves the same state), then
// load_terrain as a whole with its file reading and texture upload
PrepTimes prep_times()
{
    PrepTimes pt;
    pt.read = read_height_file(HEIGHT_FILE_NAME);
    if (!pt.read)
        return pt;
    std::vector<unsigned char> raw(height_map, height_map + sizeof height_map);
    std::vector<double> shore_us, colors_us, lighting_us, bake_us, pyramid_us, whole_us;
    for (int k = 0; k < PREP_RUNS; k++) {
        std::memcpy(height_map, raw.data(), raw.size());
        double t0 = thread_cpu_us();
        condition_shore();
        double t1 = thread_cpu_us();
        color_vertices();
        double t2 = thread_cpu_us();
        compute_lighting();
        double t3 = thread_cpu_us();
        double wall_before_bake = wall_s();
        bake_color_texture();
        glFinish();
        double bake_wall_us = (wall_s() - wall_before_bake) * 1e6;
        double t4 = thread_cpu_us();
        build_lod_pyramid();
        double t5 = thread_cpu_us();
        shore_us.push_back(t1 - t0);
        colors_us.push_back(t2 - t1);
        lighting_us.push_back(t3 - t2);
        bake_us.push_back(bake_wall_us);
        pyramid_us.push_back(t5 - t4);
    }
    for (int k = 0; k < PREP_RUNS; k++) {
        double t0 = wall_s();
        load_terrain(HEIGHT_FILE_NAME);
        glFinish();
        whole_us.push_back((wall_s() - t0) * 1e6);
    }
    pt.shore = median(shore_us);
    pt.colors = median(colors_us);
    pt.lighting = median(lighting_us);
    pt.bake = median(bake_us);
    pt.pyramid = median(pyramid_us);
    pt.whole = median(whole_us);
    return pt;
}

}  // namespace frame_rate
