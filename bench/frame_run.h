// SPDX-License-Identifier: MIT
// frame_run.h -- the options of one frame_rate run and everything it collects for the report.
#pragma once

#include "bench/frame_checks.h"
#include "bench/frame_rounds.h"
#include "bench/machine.h"
#include "bench/step_times.h"

#include <string>

namespace frame_rate {

constexpr int DEFAULT_ROUNDS = 5;        // rounds of every frame measurement
constexpr int DEFAULT_PINNED_CORES = 2;  // the small machine
// --mallopt: keep freed memory mapped.  32 MiB is the largest mmap
// threshold glibc takes on 64-bit; -1 never trims the heap.
constexpr int MALLOPT_MMAP_THRESHOLD = 32 << 20;
constexpr int MALLOPT_TRIM_THRESHOLD = -1;
constexpr const char* PINNED_CHILD_FLAG = "--pinned-child";  // hidden: this tool as its own child

// the command line
struct Options {
    bool mallopt = false;
    bool mallopt_ok = false;  // both settings taken
    int pinned_cores = DEFAULT_PINNED_CORES;
    int rounds = DEFAULT_ROUNDS;
    bool child = false;
    std::string data_dir;
};

// the figures of the whole run, all cores and pinned, ready to print
struct Report {
    Options options;
    std::string cpu;
    unsigned logical_cores = 0;
    std::string gl_version;
    RunInfo all, pinned;
    Results all_results, pinned_results;
    ReplayCheck check;
    PipelineTimes pipeline[SET_COUNT];
    TerrainCounts counts;
    PrepTimes prep;
};

}  // namespace frame_rate
