// SPDX-License-Identifier: MIT
// stop.h -- a request to stop (SIGINT, SIGTERM, SIGHUP) taken at the import's next safe point.
//
// The command line's handler calls ask_to_stop.  While nothing of ours is
// on disk (no temporary, lock or journal), stopping at once is safe and the
// handler may end the process there; while a DiskWork is alive it only
// records the request, and the writer looks at stop_signal() before each
// step that cannot be undone, cleans up and fails.  No GDAL here.
#pragma once

#include <string>

namespace importer {

// record that signal sig asks the import to stop (async-signal-safe)
void ask_to_stop(int sig);

// the signal that asked to stop, 0 while none has
int stop_signal();

// forget any request to stop (for the next command in one process)
void clear_stop();

// is something of ours on disk that a stop must first clean up? (async-signal-safe)
bool disk_work_under_way();

// the import's files are in place: a stop from now on only ends what is left (async-signal-safe to read)
void note_folder_written();
bool folder_written();

// while one lives, a stop waits for the next safe point
struct DiskWork {
    DiskWork();
    ~DiskWork();
    DiskWork(const DiskWork&) = delete;
    DiskWork& operator=(const DiskWork&) = delete;
};

// the signal's name as the one line gives it: "SIGINT", "SIGTERM", "SIGHUP"
std::string signal_name(int sig);

// the error line of an import stopped by stop_signal(), saying what became of dir
std::string stopped_text(const std::string& dir, bool completed);

}  // namespace importer
