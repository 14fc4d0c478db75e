// SPDX-License-Identifier: MIT
// gl_record.h -- a recorder of the frame's GL and GLUT calls over the real GL, and their replay.
//
// Whatever links the gl_record library is linked with the linker's
// --wrap for every GL and GLUT entry point the program's frame makes, the
// FRAME lines of common/gl_calls.def (bench/CMakeLists.txt reads them).  Each wrapper appends its call to the active
// recording, if there is one, and always forwards to the real entry
// point, so the program draws as usual while it is recorded.  A replay
// makes the recorded calls on the real entry points and nothing else:
// the frame's GL work without any of the program's CPU work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glrec {

// one stretch of recorded calls
struct Recording {
    std::vector<uint32_t> words;  // per call: its opcode, then its arguments (floats as bits)
    size_t calls = 0;
    size_t vertices = 0;  // glVertex3f calls among them
};

// append every wrapped call to *into, emptied first, until stop()
void start(Recording* into);

// stop appending
void stop();

// the recorded calls again, on the real entry points (the unit tests
// FrameRateRecorder.* hold a replay to the frame it was recorded from)
void replay(const Recording& r);

}  // namespace glrec
