// SPDX-License-Identifier: MIT
// isolated_read.h -- a raster opened and read in a child process, so that a crash in a format library is only an error.
#pragma once

#include "importer/core/records.h"

#include <string>
#include <vector>

namespace importer {

// read_raster (raster.h) of a file that passes our guards (a VRT's raw
// bands in its own folder, vrt_sources.h); false with error
bool guarded_read(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                  Source& info, std::string& error);

// guarded_read in a child process that hands back the reduced
// grids and what was read through a pipe.  A child that dies (a crash in a
// format library, a kill) is one error naming how it died; the caller's
// folder and cache are untouched.  When no child can be started (too
// little memory), the read runs here.
bool isolated_read(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                   Source& info, std::string& error);

}  // namespace importer
