// SPDX-License-Identifier: MIT
// frame_rate.cpp -- frame rate of the real scene on the real GL, against its replay floor, full resolution and the bare sky.
//
// Run it on a display, e.g. under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/frame_rate [--mallopt] [--pinned N] [--rounds N] [data-dir]
// Without a data dir the sample bitmaps are written into a temporary one.
// Everything is measured in the program's own 640 x 480 window and GL
// state, at the start pose and along a fixed scripted flight.  A second
// copy of this tool, pinned to N cores (2 unless --pinned says otherwise,
// 0 for none) with LP_NUM_THREADS=N, measures the same frames in its own
// window, round for round in turn with this one, and one report shows both.
//
// The parts: frame_rounds (poses, kinds of frame, measurement rounds),
// frame_checks (the recording and its replay check, GL's counts),
// step_times (the pipeline's and the preparation's steps), machine (what
// a copy runs on), pinned_copy (the second copy and its protocol),
// frame_report (the printer), gl_record (the recorder).
#include "app/window.h"
#include "bench/frame_checks.h"
#include "bench/frame_report.h"
#include "bench/frame_rounds.h"
#include "bench/frame_run.h"
#include "bench/machine.h"
#include "bench/pinned_copy.h"
#include "bench/step_times.h"
#include "harness/program_window.h"

#include "common/opengl.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace frame_rate;

namespace {

// ---- options ---------------------------------------------------------------------------------

// [--mallopt] [--pinned N] [--rounds N] [data-dir]; false on anything else
bool parse_options(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--mallopt")
            o.mallopt = true;
        else if (a == PINNED_CHILD_FLAG)
            o.child = true;
        else if ((a == "--pinned" || a == "--rounds") && i + 1 < argc)
            (a == "--pinned" ? o.pinned_cores : o.rounds) = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && o.data_dir.empty())
            o.data_dir = tool::absolute_path(a);
        else
            return false;
    }
    return o.rounds > 0 && o.pinned_cores >= 0;
}

// freed memory stays mapped: no mmap for big blocks, no trimming
bool keep_freed_memory()
{
    int a = mallopt(M_MMAP_THRESHOLD, MALLOPT_MMAP_THRESHOLD);
    int b = mallopt(M_TRIM_THRESHOLD, MALLOPT_TRIM_THRESHOLD);
    return a == 1 && b == 1;
}

}  // namespace

// open the window, take every measurement, print the report
int main(int argc, char** argv)
{
    Report rep;
    Options& o = rep.options;
    if (!parse_options(argc, argv, o)) {
        fprintf(stderr, "usage: frame_rate [--mallopt] [--pinned N] [--rounds N] [data-dir]\n");
        return 2;
    }
    if (o.mallopt)  // before any GL allocation
        o.mallopt_ok = keep_freed_memory();
    o.data_dir = tool::open_program_window(&argc, argv, "frame_rate", o.data_dir);
    if (o.data_dir.empty())
        return 1;

    record_frames();
    rep.check = check_replay();
    rep.all = this_run();
    rep.all.replay_ok = rep.check.ok();
    if (o.child)
        return serve_as_child(rep.all);

    rep.cpu = cpu_model();
    rep.logical_cores = std::thread::hardware_concurrency();
    rep.gl_version = (const char*)glGetString(GL_VERSION);
    rep.prep = prep_times();
    Child child = o.pinned_cores > 0 ? spawn_pinned(o, o.data_dir) : Child{};
    measure_frames(rep, child);
    for (int s = 0; s < SET_COUNT; s++)
        rep.pipeline[s] = pipeline_times(pose_sets[s].poses, s == AT_START ? PIPELINE_RUNS : FLIGHT_PIPELINE_RUNS);
    rep.counts = terrain_counts();
    print_report(rep);
    release_textures();
    return 0;
}
