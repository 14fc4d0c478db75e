// SPDX-License-Identifier: MIT
// network.h -- GDAL's HTTP settings for every fetch of the importer (place tiles, rasters by URL), its counts and its failures in words.
#pragma once

#include "importer/gdal/gdal_messages.h"

#include <string>
#include <vector>

namespace importer {

constexpr int STALL_SECONDS = 30;    // a request that gets no byte for this long is given up
constexpr int CONNECT_SECONDS = 15;  // to connect; retried, so the tries of a dead host end within 90 s
constexpr int HTTP_RETRIES = 3;      // on 429 and 5xx, and on a connection that timed out
constexpr int FIRST_RETRY_DELAY = 2;  // seconds, then about twice as long each time

// GDAL's HTTP settings while this lives (no byte for STALL_SECONDS ends a
// request, a bounded number of retries, no folder listing beside each
// file, its notes on each request kept for our reasons), each one only
// where the user's --config or environment set none, and its network
// statistics counted from zero.  whole_files: files are read whole, in one
// piece, not in growing ranges.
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

// the host of an http(s) URL as it was written, with its port: "127.0.0.1:8080", "example.org"
std::string url_host(const std::string& url);

// The last request GDAL made since note `from` that failed (of url only,
// when one is given), as "URL: why": timed out (and at which host),
// refused, an unknown host, a TLS failure, a reset, a body cut short or the
// server's HTTP status, with GDAL's own words.  Empty when none failed.
std::string fetch_trouble(const GdalMessages& m, size_t from = 0, const std::string& url = "");

// why fetching url failed as fetch_trouble tells it, without the URL, else otherwise
std::string trouble_or(const GdalMessages& m, const std::string& url, const std::string& otherwise);

// GDAL's reason since message `from` on one line, without the GDAL path of url it may repeat
std::string reason_without(const GdalMessages& m, size_t from, const std::string& url);

}  // namespace importer
