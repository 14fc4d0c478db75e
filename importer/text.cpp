// SPDX-License-Identifier: MIT
// text.cpp -- printf into a string and grouped counts, for the summary and the folder check.
#include "importer/text.h"

#include <cstdarg>
#include <cstdio>

namespace importer {

std::string fmt(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

std::string grouped(long n)
{
    // the magnitude as unsigned, so that the most negative long keeps its digits
    unsigned long magnitude = n < 0 ? 0UL - (unsigned long)n : (unsigned long)n;
    std::string digits = std::to_string(magnitude), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace importer
