// SPDX-License-Identifier: MIT
// frame_report.h -- the report of a frame_rate run, printed from its collected figures only.
#pragma once

#include "bench/frame_run.h"

namespace frame_rate {

// the whole report on standard output
void print_report(const Report& rep);

}  // namespace frame_rate
