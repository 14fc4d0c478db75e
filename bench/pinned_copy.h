// SPDX-License-Identifier: MIT
// pinned_copy.h -- a second copy of frame_rate pinned to a few cores, measuring round for round in turn with this one.
//
// The protocol, one line each way over the child's standard input and
// output: the child describes itself ("cores N LIST", "lp_threads ...",
// "replay_ok 0|1", "renderer ...", then "ready"); for every "round" it
// measures one round and answers "done"; on "quit" (or any other line,
// or the end of its input) it prints its medians ("result KIND SET MS
// FAULTS CPU_MS" per kind and pose set) and "end".
// A child that dies is let go: the report then has no pinned figures.
#pragma once

#include "bench/frame_run.h"

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace frame_rate {

// this tool again as a child, on the last n cores this one may use and
// with LP_NUM_THREADS=n, talking over its standard input and output
struct Child {
    pid_t pid = -1;
    int to = -1;           // its standard input
    FILE* from = nullptr;  // its standard output
};

// the pinned copy started, reading commands; pid -1 when it could not be
Child spawn_pinned(const Options& opt, const std::string& dir);

// the child's side: describe itself, then a round per "round" line, the
// medians on "quit"
int serve_as_child(const RunInfo& info);

// the frame rounds here and in the pinned child in turn, into rep's results
void measure_frames(Report& rep, Child& child);

}  // namespace frame_rate
