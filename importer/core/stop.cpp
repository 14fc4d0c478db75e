// SPDX-License-Identifier: MIT
// stop.cpp -- the request to stop and the count of disk work under way, both safe to touch from a signal handler.
#include "importer/core/stop.h"

#include <csignal>

namespace importer {

namespace {

volatile sig_atomic_t g_stop = 0;       // the signal that asked to stop
volatile sig_atomic_t g_disk_work = 0;  // DiskWork objects alive
volatile sig_atomic_t g_written = 0;    // the import's files are in place

}  // namespace

void ask_to_stop(int sig)
{
    if (g_stop == 0)
        g_stop = sig;
}

int stop_signal() { return g_stop; }

void clear_stop()
{
    g_stop = 0;
    g_written = 0;
}

void note_folder_written() { g_written = 1; }

bool folder_written() { return g_written != 0; }

bool disk_work_under_way() { return g_disk_work > 0; }

DiskWork::DiskWork() { g_disk_work = g_disk_work + 1; }

DiskWork::~DiskWork() { g_disk_work = g_disk_work - 1; }

std::string signal_name(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(sig);
    }
}

std::string stopped_text(const std::string& dir, bool completed)
{
    return "stopped by " + signal_name(stop_signal()) + ": " + dir +
           (completed ? " holds the import, completed first" : " is as it was");
}

}  // namespace importer
