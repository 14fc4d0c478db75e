// SPDX-License-Identifier: MIT
// vrt_sources.h -- a VRT's raw bands may only read files in its own folder, unless the user allows more.
#pragma once

#include <string>

namespace importer {

// When path is a VRT file with a raw band (VRTRawRasterBand) whose file
// lies outside the VRT's folder (/etc/passwd as terrain), the problem;
// empty otherwise.  GDAL's own option GDAL_VRT_RAWRASTERBAND_ALLOWED_SOURCE
// set to ALL (--config, or the environment) allows any.
std::string raw_source_problem(const std::string& path);

}  // namespace importer
