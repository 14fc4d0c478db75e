// SPDX-License-Identifier: MIT
// machine.h -- what a copy of frame_rate runs on: the CPU, its cores, the thread setting and the renderer.
#pragma once

#include <string>

namespace frame_rate {

// the first model name in /proc/cpuinfo
std::string cpu_model();

// what one copy of the tool ran on
struct RunInfo {
    bool ran = false;
    int cores = 0;
    std::string core_list, lp_threads, renderer;
    bool replay_ok = false;
};

// the cores, thread setting and renderer of this copy
RunInfo this_run();

}  // namespace frame_rate
