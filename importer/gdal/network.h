// SPDX-License-Identifier: MIT
// network.h -- GDAL's HTTP settings for every fetch of the importer (place tiles, rasters by URL) and its counts.
#pragma once

#include <string>
#include <vector>

namespace importer {

// GDAL's HTTP settings while this lives (timeouts, retries, no folder
// listing beside each file), each one only where the user's --config or
// environment set none, and its network statistics counted from zero.
// whole_files: files are read whole, in one piece, not in growing ranges.
struct NetworkSettings {
    explicit NetworkSettings(bool whole_files);
    ~NetworkSettings();
    NetworkSettings(const NetworkSettings&) = delete;
    NetworkSettings& operator=(const NetworkSettings&) = delete;
    std::vector<std::string> set;  // the keys we set, to unset
};

// requests made and bytes fetched since the statistics were last reset
void network_counts(long& requests, long long& bytes);

// how GDAL reaches a file: /vsicurl/ for an http(s) URL, else the path as it is
std::string gdal_path(const std::string& url);

}  // namespace importer
