// SPDX-License-Identifier: MIT
// text.h -- the number formatting the importer's messages share: printf into a string, counts with separators.
#pragma once

#include <string>

namespace importer {

// printf into a std::string
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a count with thousands separators, e.g. -1,234,567
std::string grouped(long n);

}  // namespace importer
