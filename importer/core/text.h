// SPDX-License-Identifier: MIT
// text.h -- what the importer's messages share: printf into a string, counts with separators, file names in folders.
#pragma once

#include <string>

namespace importer {

// printf into a std::string
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a count with thousands separators, e.g. -1,234,567
std::string grouped(long n);

// name in folder dir, one slash between them however dir ends ("a/" and "b" make "a/b"; "/" and "b" "/b")
std::string join_path(const std::string& dir, const std::string& name);

// text on one line: its control characters (a newline in a path...) written as escapes, \n \t \x1b
std::string one_line(const std::string& text);

}  // namespace importer
