// SPDX-License-Identifier: MIT
// machine.cpp -- what a copy of frame_rate runs on: the CPU, its cores, the thread setting and the renderer.
#include "bench/machine.h"

#include "common/opengl.h"

#include <sched.h>

#include <cstdlib>
#include <fstream>

namespace frame_rate {

// the first model name in /proc/cpuinfo
std::string cpu_model()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

namespace {

// the cores this process may run on, as a list like 0-14 or 13,14
std::string allowed_cores(int* count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    *count = CPU_COUNT(&set);
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (!CPU_ISSET(c, &set) || (c > 0 && CPU_ISSET(c - 1, &set)))
            continue;
        int last = c;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            last++;
        list += (list.empty() ? "" : ",") + std::to_string(c) +
                (last > c ? "-" + std::to_string(last) : "");
    }
    return list;
}

}  // namespace

// the cores, thread setting and renderer of this copy
RunInfo this_run()
{
    RunInfo r;
    r.ran = true;
    r.core_list = allowed_cores(&r.cores);
    const char* lp = getenv("LP_NUM_THREADS");
    r.lp_threads = lp ? lp : "unset";
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    r.renderer = renderer ? renderer : "?";
    return r;
}
}  // namespace frame_rate
