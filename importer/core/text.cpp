// SPDX-License-Identifier: MIT
// text.cpp -- printf into a string, grouped counts and joined file names, for the summary and the folder check.
#include "importer/core/text.h"

#include <cstdarg>
#include <cstdio>

namespace importer {

std::string fmt(const char* format, ...)
{
    // measured first, then written: a line is as long as its text
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        vsnprintf(&out[0], (size_t)n + 1, format, again);
    va_end(again);
    return out;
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

namespace importer {

std::string join_path(const std::string& dir, const std::string& name)
{
    size_t end = dir.find_last_not_of('/');
    if (end == std::string::npos)
        return dir.empty() ? name : "/" + name;
    return dir.substr(0, end + 1) + "/" + name;
}

std::string one_line(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += fmt("\\x%02x", c);
        else
            out += (char)c;
    }
    return out;
}

}  // namespace importer
