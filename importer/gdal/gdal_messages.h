// SPDX-License-Identifier: MIT
// gdal_messages.h -- GDAL's messages collected from every thread instead of printed, and read for our one-line reasons.
#pragma once

#include <cpl_error.h>

#include <cstddef>
#include <string>
#include <vector>

namespace importer {

// GDAL's messages, from every thread, collected while this lives and
// printed never: the failures become our one-liners.  One nested in
// another takes over while it lives and gives back when it ends.
struct GdalMessages {
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;
    // what GDAL said, in order: its class (CE_Warning, CE_Failure...), number and text
    struct Message {
        int level;
        int number;
        std::string text;
    };
    std::vector<Message> said;
    std::vector<std::string> notes;  // GDAL's debug lines on its HTTP requests ("VSICURL: ..."), for a fetch's reasons
    CPLErrorHandler previous = nullptr;  // the global handler before, restored after
    void* previous_data = nullptr;
};

// while on, GDAL's debug lines are kept as notes and never printed: the importer, not the user, asked for them
void gdal_quiet_debug(bool on);

// the first failure GDAL reported since `from` (else its first warning, never a retry notice), as ": text"; nothing if none
std::string gdal_reason(const GdalMessages& m, size_t from = 0);

// the last message GDAL reported on this thread (since CPLErrorReset), as ": text"; nothing if none
std::string gdal_last_reason();

// how many messages GDAL has reported so far (a `from` for the readings below)
size_t gdal_said(const GdalMessages& m);

// GDAL's notes (debug lines on its HTTP requests) from note `from` on, copied
std::vector<std::string> gdal_notes(const GdalMessages& m, size_t from = 0);

// did GDAL report a warning or a failure since message `from`?
bool gdal_complained(const GdalMessages& m, size_t from = 0);

// did GDAL say since `from` that it ran out of memory?
bool gdal_out_of_memory(const GdalMessages& m, size_t from = 0);

// the one line for a shortage of memory, whoever met it
extern const char OUT_OF_MEMORY[];

// A fatal GDAL error (a failed allocation GDAL cannot go on from) ends the
// process with status: our one line first when the status is 1, nothing
// when it is another (a reading child, whose parent says it).  Installed
// as GDAL's global handler and kept by every GdalMessages.
void end_on_fatal_gdal_error(int status);

}  // namespace importer
