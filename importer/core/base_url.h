// SPDX-License-Identifier: MIT
// base_url.h -- the base of --source NAME=URL checked as an argument: an http(s) address or a folder.
#pragma once

#include <string>

namespace importer {

// whether url is an http:// or https:// address (either case)
bool is_web_url(const std::string& url);

// the template other tools take for a pyramid's tiles, which names the base it follows
constexpr char PYRAMID_TEMPLATE[] = "{z}/{x}/{y}.png";

// url without a PYRAMID_TEMPLATE at its end ("https://h/t/{z}/{x}/{y}.png" is "https://h/t/")
std::string without_template(const std::string& url);

// The base URL or folder of --source NAME=URL, ending in '/' (a pyramid's
// template taken for its base); false with what is wrong.
bool take_base_url(const std::string& url, std::string& base, std::string& problem);

}  // namespace importer
