// SPDX-License-Identifier: MIT
// base_url.h -- the base of --source NAME=URL checked as an argument: an http(s) address or a folder.
#pragma once

#include <string>

namespace importer {

// whether url is an http:// or https:// address (either case)
bool is_web_url(const std::string& url);

// the base URL or folder of --source NAME=URL, ending in '/'; false with what is wrong
bool take_base_url(const std::string& url, std::string& base, std::string& problem);

}  // namespace importer
