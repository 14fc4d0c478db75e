// SPDX-License-Identifier: MIT
// gdal_messages.cpp -- a GDAL error handler that keeps what GDAL says, for every thread, and the readings of it.
#include "importer/gdal/gdal_messages.h"

#include <gdal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <unistd.h>
#include <mutex>

namespace importer {

namespace {

std::mutex said_lock;  // the handler runs on whichever thread GDAL reports from
int g_fatal_status = 0;  // 0: GDAL's own way with a fatal error (abort); else the exit status for one

// a fatal error ends the process our way, when asked to (GDAL would abort after the handler)
void end_if_fatal(CPLErr level)
{
    if (level != CE_Fatal || g_fatal_status == 0)
        return;
    const char* parts[] = {"orvanel-import: ", OUT_OF_MEMORY, "\n"};
    for (const char* p : parts)
        if (g_fatal_status != 1 || write(STDERR_FILENO, p, strlen(p)) < 0)
            break;
    _exit(g_fatal_status);
}

// GDAL's global handler: a fatal error ended our way, the rest as GDAL prints it
void CPL_STDCALL fatal_aware(CPLErr level, CPLErrorNum number, const char* text)
{
    end_if_fatal(level);
    CPLDefaultErrorHandler(level, number, text);
}

std::atomic<bool> quiet_debug{false};

// GDAL's notice that it will try a request again: news while it retries, never the reason it gave up
bool retry_notice(const std::string& text) { return text.find("Retrying again in") != std::string::npos; }

// GDAL's error handler while a GdalMessages lives: keep the message (debug output goes on as GDAL prints it)
void CPL_STDCALL collect(CPLErr level, CPLErrorNum number, const char* text)
{
    end_if_fatal(level);
    auto* m = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (level == CE_Debug) {
        if (m && text && std::strncmp(text, "VSICURL", 7) == 0) {
            std::lock_guard<std::mutex> hold(said_lock);
            m->notes.push_back(text);
        }
        if (!quiet_debug)
            CPLDefaultErrorHandler(level, number, text);
        return;
    }
    if (!m)
        return;
    std::lock_guard<std::mutex> hold(said_lock);
    m->said.push_back({(int)level, (int)number, text ? text : ""});
}

}  // namespace

const char OUT_OF_MEMORY[] = "out of memory; free some, or raise the limit (ulimit -v)";

void end_on_fatal_gdal_error(int status)
{
    g_fatal_status = status;
    CPLSetErrorHandler(fatal_aware);
}

GdalMessages::GdalMessages()
{
    static bool registered = false;
    if (!registered) {
        GDALAllRegister();
        registered = true;
    }
    // this thread's messages through its own stack, the other threads' (decoding, fetching) through the global one
    previous_data = CPLGetErrorHandlerUserData();  // the global one's, or an outer collector's (the same)
    previous = CPLSetErrorHandlerEx(collect, this);
    CPLPushErrorHandlerEx(collect, this);
    CPLErrorReset();
}

GdalMessages::~GdalMessages()
{
    CPLPopErrorHandler();
    CPLSetErrorHandlerEx(previous, previous_data);
}

void gdal_quiet_debug(bool on) { quiet_debug = on; }

std::string gdal_last_reason()
{
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? std::string(": ") + m : std::string();
}

std::string gdal_reason(const GdalMessages& m, size_t from)
{
    std::lock_guard<std::mutex> hold(said_lock);
    const GdalMessages::Message* first = nullptr;
    for (size_t i = from; i < m.said.size(); i++) {
        if (retry_notice(m.said[i].text))
            continue;
        if (m.said[i].level >= CE_Failure) {
            first = &m.said[i];
            break;
        }
        if (!first)
            first = &m.said[i];
    }
    if (!first || first->text.empty())
        return "";
    std::string text = first->text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        c = c == '\n' ? ' ' : c;  // one line, whatever GDAL wrote
    return ": " + text;
}

size_t gdal_said(const GdalMessages& m)
{
    std::lock_guard<std::mutex> hold(said_lock);
    return m.said.size();
}

std::vector<std::string> gdal_notes(const GdalMessages& m, size_t from)
{
    std::lock_guard<std::mutex> hold(said_lock);
    return std::vector<std::string>(m.notes.begin() + (long)std::min(from, m.notes.size()), m.notes.end());
}

bool gdal_complained(const GdalMessages& m, size_t from)
{
    std::lock_guard<std::mutex> hold(said_lock);
    return m.said.size() > from;
}

bool gdal_out_of_memory(const GdalMessages& m, size_t from)
{
    std::lock_guard<std::mutex> hold(said_lock);
    for (size_t i = from; i < m.said.size(); i++) {
        std::string t = m.said[i].text;
        for (char& c : t)
            c = (char)std::tolower((unsigned char)c);
        if (m.said[i].number == CPLE_OutOfMemory || t.find("cannot allocate") != std::string::npos ||
            t.find("out of memory") != std::string::npos || t.find("cannot create thread") != std::string::npos ||
            t.find("failed to allocate") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace importer
