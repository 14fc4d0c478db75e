// SPDX-License-Identifier: MIT
// report.h -- how the importer's steps speak: progress and notices go to the caller, who prints them.
//
// Nothing below the command line prints.  A step that has progress to show
// or something to say while it works (waiting for a folder's lock, a
// fetch under way) calls these; the command line decides what reaches the
// terminal and ends a progress line before any other line.  Errors are not
// reported here: a step returns false with its one-line reason.
#pragma once

#include <string>

namespace importer {

// the caller's two callbacks, either of which may be absent
struct Report {
    // done in 0..1 of the step named by what ("reading", "fetching"...)
    void (*progress)(double done, const char* what, void* data) = nullptr;
    // one line of news, without its newline
    void (*notice)(const std::string& line, void* data) = nullptr;
    void* data = nullptr;
};

// tell r's caller how far the step has come
inline void report_progress(const Report& r, double done, const char* what)
{
    if (r.progress)
        r.progress(done, what, r.data);
}

// tell r's caller one line of news
inline void report_notice(const Report& r, const std::string& line)
{
    if (r.notice)
        r.notice(line, r.data);
}

}  // namespace importer
