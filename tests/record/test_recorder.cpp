// SPDX-License-Identifier: MIT
// test_recorder.cpp -- the frame-rate recorder over the stand-in: it wraps every call of the frame and its replay makes them again, call for call.
//
// bench/frame_rate times the program's frame against a replay of its
// recorded GL calls.  A call of the frame that the recorder does not wrap
// (a line of common/gl_calls.def not marked FRAME) is drawn by the frame
// but left out of the replay, and a call recorded or replayed with its
// arguments wrong replays another frame: either way the replay would be
// the floor of some other frame.  This binary is linked as frame_rate is,
// with the linker's --wrap for the FRAME calls, but onto the stand-in, so
// that the stand-in's own record of a frame can be set beside the record
// of its replay.
#include "harness/gl_record.h"
#include "common/shared.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

int orvanel_main(int argc, char** argv);

namespace {

// the entry points of the list the recorder wraps
const std::set<std::string> RECORDED_CALLS = {
#define GL_RECORDED_FRAME(fn) #fn,
#define GL_RECORDED_OUTSIDE(fn)
#define GL_CALL(recorder, standin, web, ret, fn, params, args) GL_RECORDED_##recorder(fn)
#include "common/gl_calls.def"
#undef GL_CALL
#undef GL_RECORDED_OUTSIDE
#undef GL_RECORDED_FRAME
};

// The program as GLUT would run it, from start-up and the first reshape:
// per frame some input (turn and tilt as it flies, F and S now and then),
// then the display callback; stretch(frame) runs round each frame's input
// and display, the idle pass between frames stays outside it (it only asks
// GLUT for the next frame, which the replay makes itself).
void run_program(int frames, const std::function<void(const std::function<void()>&)>& stretch)
{
    char arg0[] = "orvanel";
    char* argv[] = {arg0, nullptr};
    orvanel_main(1, argv);
    standin::reshape_func(640, 480);
    standin::mouse_func(GLUT_LEFT_BUTTON, GLUT_DOWN, 320, 240);
    standin::mouse_func(GLUT_RIGHT_BUTTON, GLUT_DOWN, 320, 240);
    for (int frame = 0; frame < frames; frame++) {
        standin::idle_func();
        standin::calls.clear();
        stretch([frame] {
            standin::motion_func(320 + frame % 7, 240 + frame % 5 - 2);
            if (frame % 30 == 0)
                standin::keyboard_func('f', 320, 240);
            if (frame % 40 == 0)
                standin::keyboard_func('s', 320, 240);
            standin::display_func();
        });
    }
}

TEST(FrameRateRecorder, WrapsEveryCallOfTheRunningProgram)
{
    std::set<std::string> made;
    ASSERT_TRUE(support::run_in_sample_folder([&] {
        run_program(120, [&](const std::function<void()>& frame) {
            frame();
            for (const GlCall& c : standin::calls)
                made.insert(c.name);
        });
    }));

    EXPECT_TRUE(made.count("glVertex3f") && made.count("glPolygonMode") && made.count("glutSwapBuffers"))
        << "the run drew no frame, or took no key";
    for (const std::string& name : made)
        EXPECT_TRUE(RECORDED_CALLS.count(name)) << name << " is made by the running program but not recorded: "
                                                << "mark its line in common/gl_calls.def FRAME";
}

// a recorded call as "name(arg, ...)"
std::string call_text(const GlCall& c)
{
    std::ostringstream out;
    out << c.name << "(";
    for (int k = 0; k < c.argc; k++)
        out << (k ? ", " : "") << c.arg[k];
    return out.str() + ")";
}

// the first call where the two records differ, by name or by an argument's bits; "" when they are alike
std::string first_difference(const std::vector<GlCall>& made, const std::vector<GlCall>& replayed)
{
    for (size_t k = 0; k < made.size() || k < replayed.size(); k++) {
        if (k >= made.size() || k >= replayed.size())
            return "call " + std::to_string(k) + ": " +
                   (k < made.size() ? call_text(made[k]) + " made, not replayed"
                                    : call_text(replayed[k]) + " replayed, never made");
        const GlCall &a = made[k], &b = replayed[k];
        if (std::string(a.name) != b.name || a.argc != b.argc ||
            std::memcmp(a.arg, b.arg, sizeof(double) * (size_t)a.argc) != 0)
            return "call " + std::to_string(k) + ": made " + call_text(a) + ", replayed " + call_text(b);
    }
    return "";
}

TEST(FrameRateRecorder, ReplayMakesTheRecordedFramesCallsAgainCallForCall)
{
    size_t frames = 0, vertices = 0;
    ASSERT_TRUE(support::run_in_sample_folder([&] {
        run_program(90, [&](const std::function<void()>& frame) {
            glrec::Recording recording;
            glrec::start(&recording);
            frame();
            glrec::stop();
            const std::vector<GlCall> made = standin::calls;
            standin::calls.clear();
            glrec::replay(recording);
            std::string difference = first_difference(made, standin::calls);
            EXPECT_EQ(difference, "") << "frame " << frames;
            EXPECT_EQ(recording.calls, made.size());
            frames++;
            vertices += recording.vertices;
        });
    }));
    EXPECT_EQ(frames, 90u);
    EXPECT_GT(vertices, 90u * 1000) << "the frames drew next to no terrain";
}

// every GL, GLU and GLUT call written in render/*.cpp, the frame's own
// files, named in code (not in a comment); each with the file it is in
std::vector<std::pair<std::string, std::string>> calls_written_in_render()
{
    std::vector<std::pair<std::string, std::string>> found;
    const std::regex comment("//[^\n]*"), call("[^A-Za-z0-9_](glu?t?[A-Z][A-Za-z0-9_]*)[ \t]*\\(");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ORVANEL_SOURCE_DIR) + "/render")) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = std::regex_replace(text.str(), comment, "");
        for (std::sregex_iterator m(code.begin(), code.end(), call), end; m != end; ++m)
            found.push_back({(*m)[1], entry.path().filename().string()});
    }
    return found;
}

TEST(FrameRateRecorder, WrapsEveryCallWrittenInTheFramesFiles)
{
    // the running program above may never take a rare path: read them all
    const auto written = calls_written_in_render();
    ASSERT_GT(written.size(), 20u) << "read no render/*.cpp under " << ORVANEL_SOURCE_DIR;
    for (const auto& [name, file] : written)
        EXPECT_TRUE(RECORDED_CALLS.count(name)) << name << " is called in render/" << file
                                                << " but not recorded: mark its line in common/gl_calls.def FRAME";
}

}  // namespace
