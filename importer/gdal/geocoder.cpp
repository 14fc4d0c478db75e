// SPDX-License-Identifier: MIT
// geocoder.cpp -- the search service asked over GDAL's HTTP, its JSON read with GDAL's reader, the answers and the pace kept in the cache.
//
// The public service allows one request a second for the whole
// application and asks that answers be cached.  Every import on this
// machine shares one time stamp file in the cache folder: under flock, it
// waits until a second has passed since the stamp, writes the new one and
// only then lets go and sends its request, so no two requests start less
// than a second apart.  A kept answer is the service's JSON after a line
// naming the service and the name, so a name asked of another service, or
// a file whose hash collides, is not taken.
#include "importer/gdal/geocoder.h"

#include "importer/core/text.h"
#include "importer/gdal/cache.h"
#include "importer/gdal/gdal_messages.h"
#include "orvanel_version.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_json.h>
#include <cpl_string.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace importer {

namespace {

constexpr char CONTACT[] = "maintainers@orvanel.example.org";  // the packages' contact
constexpr char NAMES_FOLDER[] = "names";                        // below the cache folder
constexpr char STAMP_FILE[] = "last-request";                   // the pace's time stamp
constexpr char DEFAULT_TIMEOUT[] = "20";                        // seconds

// a 64-bit FNV-1a hash of text in hex: a file name for a key of any length
std::string hashed(const std::string& text)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return fmt("%016llx", (unsigned long long)h);
}

// the folder of kept answers and the stamp, made if missing; empty when there is no cache folder
std::string names_folder()
{
    std::string top = cache_folder();
    if (top.empty())
        return "";
    std::string dir = top + "/" + NAMES_FOLDER;
    for (const std::string& d : {top.substr(0, top.rfind('/')), top, dir})
        if (mkdir(d.c_str(), 0755) != 0 && errno != EEXIST)
            return "";
    return dir;
}

// seconds since the epoch, with their fraction: comparable between processes
double wall_seconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// wait for this machine's turn to ask the service, and take it: the stamp moved to now under the lock
void wait_turn(const std::string& dir)
{
    int fd = dir.empty() ? -1 : open((dir + "/" + STAMP_FILE).c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return;  // no cache folder: this import's own single request is the pace
    if (flock(fd, LOCK_EX) == 0) {
        char buf[64] = {};
        ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
        double last = n > 0 ? std::strtod(buf, nullptr) : 0, wait = last + place::SECONDS_BETWEEN_REQUESTS - wall_seconds();
        if (wait > 0)  // at most a second: a stamp from a clock set back waits no longer
            std::this_thread::sleep_for(std::chrono::duration<double>(std::fmin(wait, place::SECONDS_BETWEEN_REQUESTS)));
        std::string now = fmt("%.6f\n", wall_seconds());
        if (ftruncate(fd, 0) != 0 || pwrite(fd, now.data(), now.size(), 0) != (ssize_t)now.size())
            now.clear();  // a stamp not written only makes the next import less patient
    }
    close(fd);  // lets go of the lock
}

// the results of an answer's JSON into found; false when it is not the service's array
bool read_results(const std::string& json, std::vector<place::FoundPlace>& found)
{
    GdalMessages quiet;  // a parse failure is ours to say
    CPLJSONDocument doc;
    if (json.empty() || !doc.LoadMemory(json) || doc.GetRoot().GetType() != CPLJSONObject::Type::Array)
        return false;
    found.clear();
    CPLJSONArray results = doc.GetRoot().ToArray();
    for (int i = 0; i < results.Size() && (int)found.size() < place::SEARCH_LIMIT; i++) {
        CPLJSONObject r = results[i];
        place::FoundPlace p;
        std::string lat = r.GetString("lat"), lon = r.GetString("lon");
        p.lat = CPLAtof(lat.c_str());
        p.lon = CPLAtof(lon.c_str());
        if (lat.empty() || lon.empty() || !(std::fabs(p.lat) <= 90) || !(std::fabs(p.lon) <= 180))
            continue;  // a result with no usable position is no place to fly to
        p.name = r.GetString("name");
        p.display = r.GetString("display_name");
        std::string category = r.GetString("category", r.GetString("class"));
        p.kind = category.empty() ? r.GetString("type") : category + " " + r.GetString("type");
        found.push_back(p);
    }
    return true;
}

// the kept answer of key at path into found; false when there is none, or it is another's or damaged
bool read_kept(const std::string& path, const std::string& key, std::vector<place::FoundPlace>& found)
{
    std::ifstream in(path, std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first) || first != key)
        return false;
    std::stringstream rest;
    rest << in.rdbuf();
    return read_results(rest.str(), found) && !found.empty();
}

// keep the answer's json under key at path: a temporary renamed over it, so a reader sees one whole answer
void keep(const std::string& path, const std::string& key, const std::string& json)
{
    std::string tmp = path + fmt(".%ld.tmp", (long)getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << key << "\n" << json;
        if (!out.flush())
            return (void)std::remove(tmp.c_str());
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        std::remove(tmp.c_str());
}

// why a failed fetch failed, in words: the HTTP status named, or the transfer's own reason
std::string fetch_problem(const CPLHTTPResult* r, const GdalMessages& said)
{
    std::string why = r && r->pszErrBuf ? r->pszErrBuf : gdal_reason(said);
    if (why.compare(0, 2, ": ") == 0)
        why = why.substr(2);
    int code = 0;
    size_t at = why.find("HTTP error code");
    if (at != std::string::npos)
        code = std::atoi(why.c_str() + why.find_first_of("0123456789", at));
    if (code == 403)
        return "refused (HTTP 403 Forbidden): the service blocks this client; see its usage policy";
    if (code == 429)
        return "refused (HTTP 429 Too Many Requests): the service allows one request a second; try again later";
    if (code > 0)
        return fmt("the service answered HTTP %d", code);
    if (why.find("timed out") != std::string::npos)
        return "no answer in time (GDAL_HTTP_TIMEOUT): " + why;
    if (why.find("connect") != std::string::npos || why.find("resolve") != std::string::npos)
        return "the service cannot be reached: " + why;
    return why.empty() ? std::string("no answer") : why;
}

// one GET of url: the body into body; false with the reason
bool fetch(const std::string& url, std::string& body, std::string& error)
{
    GdalMessages said;
    std::string timeout = CPLGetConfigOption("GDAL_HTTP_TIMEOUT", DEFAULT_TIMEOUT);
    CPLStringList options;
    options.SetNameValue("USERAGENT", user_agent().c_str());
    options.SetNameValue("TIMEOUT", timeout.c_str());
    options.SetNameValue("CONNECTTIMEOUT", timeout.c_str());
    options.SetNameValue("MAX_RETRY", "0");
    options.SetNameValue("HEADERS", "Accept: application/json");
    CPLHTTPResult* r = CPLHTTPFetch(url.c_str(), options.List());
    bool ok = r && r->nStatus == 0 && (!r->pszErrBuf || !r->pszErrBuf[0]);
    if (ok)
        body.assign(reinterpret_cast<const char*>(r->pabyData), r->nDataLen);
    else
        error = fetch_problem(r, said);
    CPLHTTPDestroyResult(r);
    return ok;
}

}  // namespace

std::string user_agent() { return std::string("orvanel-import/") + ORVANEL_VERSION + " (+" + CONTACT + ")"; }

bool search_place(const Search& s, SearchAnswer& answer, std::string& error)
{
    answer = SearchAnswer();
    answer.url = place::search_url(s.base, s.name);
    std::string dir = names_folder(), key = place::answer_key(s.base, s.name);
    answer.cache_path = s.use_cache && !dir.empty() ? dir + "/" + hashed(key) + ".json" : "";
    if (!answer.cache_path.empty() && read_kept(answer.cache_path, key, answer.found)) {
        answer.from_cache = true;
        return true;
    }
    wait_turn(dir);
    std::string body;
    if (!fetch(answer.url, body, error)) {
        error = "the place search " + answer.url + " failed: " + error;
        return false;
    }
    if (!read_results(body, answer.found)) {
        error = "the place search " + answer.url + " failed: the answer is not the search service's JSON";
        return false;
    }
    if (!answer.cache_path.empty() && !answer.found.empty())
        keep(answer.cache_path, key, body);
    return true;
}

}  // namespace importer
