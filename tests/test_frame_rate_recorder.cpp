// SPDX-License-Identifier: MIT
// test_frame_rate_recorder.cpp -- every GL and GLUT call of the running program is one the frame-rate recorder wraps.
//
// bench/frame_rate times the program's frame against a replay of its
// recorded GL calls; a call the recorder does not wrap (a line missing
// from bench/gl_record_calls.def) is drawn by the frame but left out of
// the replay, so the replay would be a floor of less than the frame.
// Every call made once the program runs, by its frames and its input
// handlers (on a run that flies, turns, steps back and toggles wireframe),
// must be in the list.  The idle callback is left out: it only asks GLUT
// for the next frame, which the recorder's replay makes itself.
#include "common/shared.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <set>
#include <string>

int orvanel_main(int argc, char** argv);

namespace {

// the entry points of bench/gl_record_calls.def
const std::set<std::string> RECORDED_CALLS = {
#define GL_RECORD_CALL(fn, params, args) #fn,
#include "bench/gl_record_calls.def"
#undef GL_RECORD_CALL
};

// the names of the calls recorded since the last take added to *names; the calls forgotten
void take_names(std::set<std::string>* names)
{
    for (const GlCall& c : standin::calls)
        names->insert(c.name);
    standin::calls.clear();
}

// the names of the calls the program makes after start-up and the first
// reshape in its frames and in the input handlers between them
std::set<std::string> running_program_calls()
{
    std::set<std::string> names;
    char arg0[] = "orvanel";
    char* argv[] = {arg0, nullptr};
    orvanel_main(1, argv);
    standin::reshape_func(640, 480);
    standin::calls.clear();
    standin::mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, 320, 240);
    standin::mouse_func(GLUT_RIGHT_BUTTON, GLUT_DOWN, 320, 240);
    for (int frame = 0; frame < 120; frame++) {
        standin::motion_func(320 + frame % 7, 240 + frame % 5 - 2);  // turn and tilt as it flies
        if (frame % 30 == 0)
            standin::keyboard_func('f', 320, 240);
        if (frame % 40 == 0)
            standin::keyboard_func('s', 320, 240);
        take_names(&names);
        standin::idle_func();
        standin::calls.clear();
        standin::display_func();
        take_names(&names);
    }
    return names;
}

TEST(FrameRateRecorder, WrapsEveryCallOfTheRunningProgram)
{
    std::set<std::string> made;
    ASSERT_TRUE(support::run_in_sample_folder([&] { made = running_program_calls(); }));

    EXPECT_TRUE(made.count("glVertex3f") && made.count("glPolygonMode") && made.count("glutSwapBuffers"))
        << "the run drew no frame, or took no key";
    for (const std::string& name : made)
        EXPECT_TRUE(RECORDED_CALLS.count(name)) << name << " is made by the running program but not recorded: "
                                                << "add its line to bench/gl_record_calls.def";
}

}  // namespace
