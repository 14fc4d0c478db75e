// SPDX-License-Identifier: MIT
// base_url.cpp -- the base of --source NAME=URL: a pure check of the argument, before anything is fetched.
#include "importer/core/base_url.h"

#include <strings.h>
#include <sys/stat.h>

namespace importer {

bool is_web_url(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string without_template(const std::string& url)
{
    const std::string tail = PYRAMID_TEMPLATE;
    // The length is checked first, as the unsigned subtraction would wrap for a shorter string.
    bool ends = url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0;
    return ends ? url.substr(0, url.size() - tail.size()) : url;
}

bool take_base_url(const std::string& given, std::string& base, std::string& problem)
{
    std::string url = without_template(given);
    bool web = is_web_url(url);
    struct stat st;
    if (!web && url.find("://") != std::string::npos) {
        problem = "--source takes an http:// or https:// URL or a folder, not '" + url + "'";
        return false;
    }
    // stat follows links, so a link to a folder is accepted; an empty string fails here.
    if (!web && (stat(url.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        problem = "--source: '" + url + "' is neither an http:// or https:// URL nor a folder";
        return false;
    }
    // The base ends in one added slash at most: "/data/dem" becomes "/data/dem/".
    base = url.empty() || url.back() == '/' ? url : url + "/";
    return true;
}

}  // namespace importer
