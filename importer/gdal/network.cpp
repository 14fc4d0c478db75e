// SPDX-License-Identifier: MIT
// network.cpp -- GDAL's HTTP settings, taken where the user set none, its network statistics and its failures told in words.
//
// GDAL reads remote files through /vsicurl/ with HTTP range requests.  The
// directory listing it would otherwise ask for beside each file is turned
// off (EMPTY_DIR), which saves dozens of requests.  A request that gets
// no byte for STALL_SECONDS is given up (curl's low-speed limit: under 1
// byte a second for that long), a connection is given CONNECT_SECONDS,
// and the retries on a busy server (429, 5xx) or a connection that timed
// out are bounded so that all the tries of one request end within 90 s.
// GDAL's network statistics give the requests made and the bytes fetched.
//
// When a read fails, GDAL's error names the format's complaint ("not
// recognized as a supported file format", a TIFF read error), while what
// the network did is in its debug notes on each request (curl's message,
// the status); those notes are turned on and kept, never printed, and a
// failed request is told from them.
#include "importer/gdal/network.h"

#include "importer/core/base_url.h"
#include "importer/core/text.h"

#include <cpl_conv.h>
#include <cpl_json.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cctype>

#include <cstdlib>
#include <cstring>

namespace importer {

namespace {

const std::string STALL = std::to_string(STALL_SECONDS), CONNECT = std::to_string(CONNECT_SECONDS),
                  RETRIES = std::to_string(HTTP_RETRIES), RETRY_DELAY = std::to_string(FIRST_RETRY_DELAY);

// GDAL's settings for reading over HTTP, each taken only where the user set none
const char* const NETWORK_DEFAULTS[][2] = {
    {"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"},  // no listing of the folder beside each file
    {"GDAL_HTTP_CONNECTTIMEOUT", CONNECT.c_str()},
    {"GDAL_HTTP_LOW_SPEED_TIME", STALL.c_str()},   // seconds below the limit end a request
    {"GDAL_HTTP_LOW_SPEED_LIMIT", "1"},            // bytes a second
    {"GDAL_HTTP_MAX_RETRY", RETRIES.c_str()},
    {"GDAL_HTTP_RETRY_DELAY", RETRY_DELAY.c_str()},
    {"CPL_VSIL_NETWORK_STATS_ENABLED", "YES"},     // to count requests and bytes
};
// a file read whole: in one piece of this size rather than in growing ones from 16 KiB
const char* const WHOLE_FILE_CHUNK[2] = {"CPL_VSIL_CURL_CHUNK_SIZE", "262144"};
// GDAL's notes on each HTTP request, kept for the reasons of a failure (printed only when the user asked)
const char* const NETWORK_NOTES[2] = {"CPL_DEBUG", "VSICURL"};

// key kv[0] set to kv[1] unless the user set it, remembered in set to be unset; whether it was set
bool take(const char* const* kv, std::vector<std::string>& set)
{
    if (CPLGetConfigOption(kv[0], nullptr))
        return false;
    CPLSetConfigOption(kv[0], kv[1]);
    set.push_back(kv[0]);
    return true;
}

// the text of s between the first `open` and the next `close` after it; empty when absent
std::string between(const std::string& s, const char* open, const char* close)
{
    size_t a = s.find(open);
    if (a == std::string::npos)
        return "";
    a += std::strlen(open);
    size_t b = s.find(close, a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// the number after `key` in s, or -1
int number_after(const std::string& s, const char* key)
{
    size_t a = s.find(key);
    return a == std::string::npos ? -1 : std::atoi(s.c_str() + a + std::strlen(key));
}

// what an HTTP status means, for the ones a server gives when it will not or cannot answer
const char* status_name(int code)
{
    switch (code) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

// the seconds a config key holds, else its default here
int seconds_of(const char* key, int fallback)
{
    const char* v = CPLGetConfigOption(key, nullptr);
    return v ? std::atoi(v) : fallback;
}

// curl's message on a request to host, told in words, with the message itself
std::string curl_words(const std::string& host, const std::string& msg)
{
    std::string lower = msg;
    for (char& c : lower)
        c = (char)std::tolower((unsigned char)c);
    auto has = [&](std::string w) {
        for (char& c : w)
            c = (char)std::tolower((unsigned char)c);
        return lower.find(w) != std::string::npos;
    };
    std::string what;
    if (has("Connection timed out"))
        what = fmt("timed out: %s did not take the connection within %d s", host.c_str(),
                   seconds_of("GDAL_HTTP_CONNECTTIMEOUT", CONNECT_SECONDS));
    else if (has("too slow") || has("timed out"))
        what = fmt("timed out: no byte from %s for %d s", host.c_str(),
                   seconds_of("GDAL_HTTP_LOW_SPEED_TIME", STALL_SECONDS));
    else if (has("resolve"))
        what = "the host name " + host + " is unknown: a typo in the address, or no network";
    else if (has("Couldn't connect") || has("refused"))
        what = host + " refused the connection: nothing answers at that address and port";
    else if (has("SSL") || has("TLS") || has("certificate") || has("gnutls") || has("handshake"))
        what = "the secure (TLS) connection to " + host + " failed";
    else if (has("reset"))
        what = host + " reset the connection";
    else if (has("transfer closed") || has("remaining") || has("partial"))
        what = "the answer from " + host + " was cut short";
    else
        what = "cannot be fetched from " + host;
    return what + " (" + msg + ")";
}

// a status of 400 or more from host, in words
std::string status_words(const std::string& host, int code)
{
    const char* name = status_name(code);
    bool retried = code == 429 || code == 500 || (code >= 502 && code <= 504);
    int tries = seconds_of("GDAL_HTTP_MAX_RETRY", HTTP_RETRIES) + 1;
    std::string after = retried && tries > 1 ? fmt(", %d tries", tries) : "";
    return fmt("%s answered HTTP %d%s%s%s%s", host.c_str(), code, *name ? " (" : "", name, *name ? ")" : "",
               after.c_str());
}

// The requests the notes tell of, read in order: for each URL the failure
// of its last try that still stands ("URL: why"), cleared by a later try
// that went through (a retry after a 503, say).
struct NoteReader {
    std::string url;            // the request that notes without a URL of their own are about
    bool try_failed = false;    // the try of url under way has failed
    std::vector<std::pair<std::string, std::string>> standing;  // (URL, "URL: why"), the latest last

    // url's trouble set to why, or cleared when why is empty
    void settle(const std::string& who, const std::string& why)
    {
        auto same = [&](const std::pair<std::string, std::string>& p) { return p.first == who; };
        standing.erase(std::remove_if(standing.begin(), standing.end(), same), standing.end());
        if (!why.empty())
            standing.emplace_back(who, who + ": " + why);
    }

    // take one note
    void read(const std::string& note)
    {
        std::string in_parens = between(note, "(", ")");
        bool size_note = note.find("GetFileSize(") != std::string::npos;
        if (note.find("Downloading ") != std::string::npos) {
            url = in_parens;
            try_failed = false;
            return;
        }
        const std::string who = size_note || note.find("DownloadRegion(") != std::string::npos ? in_parens : url;
        std::string msg = note.find("msg=") != std::string::npos ? between(note, "msg=", "\n") : "";
        int code = number_after(note, "response_code=");
        if (who.empty() || (code < 0 && msg.empty()))
            return;
        if (!msg.empty()) {
            try_failed = !size_note;
            settle(who, curl_words(url_host(who), msg));
        } else if (code >= 400 && code != 404) {  // a file that is not there is news, not trouble
            settle(who, status_words(url_host(who), code));
        } else if (size_note || !try_failed) {
            settle(who, "");
        }
    }
};

}  // namespace

NetworkSettings::NetworkSettings(bool whole_files)
{
    for (const auto& kv : NETWORK_DEFAULTS)
        take(kv, set);
    if (whole_files)
        take(WHOLE_FILE_CHUNK, set);
    if (take(NETWORK_NOTES, set))
        gdal_quiet_debug(true);
    VSINetworkStatsReset();
}

NetworkSettings::~NetworkSettings()
{
    for (const std::string& k : set) {
        CPLSetConfigOption(k.c_str(), nullptr);
        if (k == NETWORK_NOTES[0])
            gdal_quiet_debug(false);
    }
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

std::string url_host(const std::string& url)
{
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = host.rfind('@');  // never a user's name or password
    return at == std::string::npos ? host : host.substr(at + 1);
}

std::string fetch_trouble(const GdalMessages& m, size_t from, const std::string& url)
{
    NoteReader r;
    for (const std::string& note : gdal_notes(m, from))
        r.read(note);
    for (auto t = r.standing.rbegin(); t != r.standing.rend(); ++t)
        if (url.empty() || t->first == url)
            return t->second;
    return "";
}

std::string trouble_or(const GdalMessages& m, const std::string& url, const std::string& otherwise)
{
    std::string t = fetch_trouble(m, 0, url);
    return t.empty() ? otherwise : t.substr(url.size() + 2);
}

std::string reason_without(const GdalMessages& m, size_t from, const std::string& url)
{
    std::string r = gdal_reason(m, from);
    for (const std::string& said : {"`" + gdal_path(url) + "' ", gdal_path(url) + ", ", gdal_path(url), url})
        for (size_t at; !said.empty() && (at = r.find(said)) != std::string::npos;)
            r.erase(at, said.size());
    return r;
}

}  // namespace importer
