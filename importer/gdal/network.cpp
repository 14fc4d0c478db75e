// SPDX-License-Identifier: MIT
// network.cpp -- GDAL's HTTP settings, taken where the user set none, and its network statistics.
//
// GDAL reads remote files through /vsicurl/ with HTTP range requests.  The
// directory listing it would otherwise ask for beside each file is turned
// off (EMPTY_DIR), which saves dozens of requests; timeouts and retries
// are set unless the user's --config or environment set them.  GDAL's
// network statistics give the requests made and the bytes fetched.
#include "importer/gdal/network.h"

#include "importer/core/base_url.h"

#include <cpl_conv.h>
#include <cpl_json.h>
#include <cpl_vsi.h>

namespace importer {

namespace {

// GDAL's settings for reading over HTTP, each taken only where the user set none
constexpr const char* NETWORK_DEFAULTS[][2] = {
    {"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"},  // no listing of the folder beside each file
    {"GDAL_HTTP_CONNECTTIMEOUT", "20"},             // seconds to connect
    {"GDAL_HTTP_TIMEOUT", "120"},                   // seconds for one request
    {"GDAL_HTTP_MAX_RETRY", "3"},                   // on a busy or failing server (429, 5xx)
    {"GDAL_HTTP_RETRY_DELAY", "2"},                 // seconds, doubled each time
    {"CPL_VSIL_NETWORK_STATS_ENABLED", "YES"},      // to count requests and bytes
};
// a file read whole: in one piece of this size rather than in growing ones from 16 KiB
constexpr const char* WHOLE_FILE_CHUNK[2] = {"CPL_VSIL_CURL_CHUNK_SIZE", "262144"};

// key kv[0] set to kv[1] unless the user set it, remembered in set to be unset
void take(const char* const* kv, std::vector<std::string>& set)
{
    if (!CPLGetConfigOption(kv[0], nullptr)) {
        CPLSetConfigOption(kv[0], kv[1]);
        set.push_back(kv[0]);
    }
}

}  // namespace

NetworkSettings::NetworkSettings(bool whole_files)
{
    for (const auto& kv : NETWORK_DEFAULTS)
        take(kv, set);
    if (whole_files)
        take(WHOLE_FILE_CHUNK, set);
    VSINetworkStatsReset();
}

NetworkSettings::~NetworkSettings()
{
    for (const std::string& k : set)
        CPLSetConfigOption(k.c_str(), nullptr);
}

void network_counts(long& requests, long long& bytes)
{
    requests = 0;
    bytes = 0;
    char* json = VSINetworkStatsGetAsSerializedJSON(nullptr);
    CPLJSONDocument doc;
    if (json && doc.LoadMemory(std::string(json)))
        for (const CPLJSONObject& method : doc.GetRoot().GetObj("methods").GetChildren()) {
            requests += method.GetLong("count");
            bytes += method.GetLong("downloaded_bytes");
        }
    CPLFree(json);
}

std::string gdal_path(const std::string& url)
{
    return is_web_url(url) ? "/vsicurl/" + url : url;
}

}  // namespace importer
