// SPDX-License-Identifier: MIT
// test_shell.cpp -- start-up order of main and init_scene, --help and --version, the frame, the view transform and reshape.
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "render/scene.h"
#include "terrain/scale.h"
#include "terrain/terrain.h"
#include "tests/gl_standin.h"
#include "tests/test_support.h"
#include "orvanel_version.h"

#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int orvanel_main(int argc, char** argv);

namespace {

// Tests compare the whole captured output with this text, so a single extra line printed by main,
// such as a notice about an input file, makes them fail.
const char* const kBanner =
    "ORVANEL DEMO\n\n"
    "Controls:\n\n"
    "Left mouse button - mouse movements change view\n"
    "Right mouse button - move forward\n"
    "S - move backward\n"
    "F - toggle fill mode\n";

// Runs the test inside a fresh temp directory holding the named input
// files; the previous working directory is restored afterwards.
class InTempDir {
public:
    // Writes the files first, then remembers the current directory, and only then changes into the
    // new one. The old path has to be read before chdir, because afterwards getcwd would report
    // the temporary folder.
    explicit InTempDir(const std::vector<std::string>& files) : dir_(support::make_temp_dir())
    {
        for (const std::string& f : files) {
            std::vector<uint8_t> bytes;
            // The name picks the content: heightmap.bmp gets a grey height image and other names
            // get a colour texture. Heights run from 60 to 149, since the remainder is 0 to 89; n
            // = 1, i = 2 gives 60 + 13 = 73. The texture colours are cut to their low 24 bits.
            if (f == "heightmap.bmp")
                // high ground only, so shore conditioning leaves it as written
                bytes = support::grey_height_bmp(
                    [](int n, int i) { return (uint8_t)(60 + (n * 3 + i * 5) % 90); });
            else
                bytes = support::texture_bmp([](int k) { return (uint32_t)(k * 2654435761u) & 0xffffffu; });
            // Each path is kept because rmdir removes only an empty folder, so the destructor must
            // delete the files one by one first.
            paths_.push_back(support::write_file(dir_ + "/" + f, bytes));
        }
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            old_ = buf;
        ok_ = chdir(dir_.c_str()) == 0;
    }
    // Undoes the constructor in reverse: leave the folder, delete its files, delete the folder. If
    // the constructor's chdir failed, there is nothing to leave and the first step is skipped.
    // When two of these objects are nested, the later one is destroyed first and returns to the
    // earlier one's folder, which then returns to the starting directory.
    ~InTempDir()
    {
        if (ok_ && chdir(old_.c_str()) != 0)
            std::perror("chdir back");
        for (const std::string& p : paths_)
            std::remove(p.c_str());
        rmdir(dir_.c_str());
    }
    // A constructor cannot use the ASSERT macros, which return from the function, so failure to
    // enter the folder is stored and each test asserts on it before running anything.
    bool ok() const { return ok_; }
    const std::string& path() const { return dir_; }

private:
    std::string dir_, old_;
    std::vector<std::string> paths_;
    bool ok_ = false;
};

// SetUp runs once per test, not once per table row, which is why tests that loop over cases reset
// the state again inside the loop.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }

    // main with argc arguments and its captured standard output
    static int run_main(int argc, std::string* out)
    {
        // The strings are writable arrays because argv holds plain char pointers. The argv array
        // is the same for every call and argc decides how much of it main may read: 1 passes the
        // program name alone, 3 adds the -geometry pair.
        static char a0[] = "orvanel", a1[] = "-geometry", a2[] = "800x600";
        char* argv[] = {a0, a1, a2, nullptr};
        testing::internal::CaptureStdout();
        int rc = orvanel_main(argc, argv);
        *out = testing::internal::GetCapturedStdout();
        return rc;
    }
};

void expect_args(const GlCall& c, const std::vector<double>& want)
{
    SCOPED_TRACE(c.name);
    // The count is asserted before the loop so that a call with fewer arguments is not read past
    // its recorded ones. A failed ASSERT leaves only this helper, and the calling test carries on.
    // Values are compared exactly, so an expected float must be written as a float: 0.005f widened
    // to double differs from 0.005.
    ASSERT_EQ(c.argc, (int)want.size());
    for (size_t k = 0; k < want.size(); k++)
        EXPECT_EQ(c.arg[k], want[k]) << "argument " << k;
}

// the last nine calls of init_scene: the fixed GL state
void expect_fixed_state(const std::vector<GlCall>& calls, size_t from)
{
    const std::vector<std::string> names = {"glEnable", "glCullFace", "glClearColor", "glEnable",
                                            "glEnable", "glTexEnvf",  "glFogfv",      "glFogi",
                                            "glFogf"};
    // The nine calls must also be the last ones in the vector, so an extra GL call after them
    // fails here. A caller with a longer recording cuts it first: the main test passes the first
    // 15 calls with from = 6, which leaves 9.
    ASSERT_EQ(calls.size() - from, names.size());
    for (size_t k = 0; k < names.size(); k++)
        EXPECT_EQ(calls[from + k].name, names[k]) << "call " << k;
    expect_args(calls[from + 0], {GL_CULL_FACE});
    expect_args(calls[from + 1], {GL_BACK});
    expect_args(calls[from + 2], {0, 0, 0, 1});
    expect_args(calls[from + 3], {GL_DEPTH_TEST});
    expect_args(calls[from + 4], {GL_TEXTURE_2D});
    expect_args(calls[from + 5], {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0});
    // The fog colour goes to GL as a pointer, so the recorder has one numeric argument for this
    // call and keeps the four components in floats.
    expect_args(calls[from + 6], {GL_FOG_COLOR});
    EXPECT_EQ(calls[from + 6].floats, (std::vector<float>{0.6f, 0.6f, 0.8f, 1.0f}));
    expect_args(calls[from + 7], {GL_FOG_MODE, GL_EXP2});
    expect_args(calls[from + 8], {GL_FOG_DENSITY, 0.005f});
}

}  // namespace

TEST_F(ShellTest, MainPrintsTheBannerOpensTheWindowAndRunsTheLoop)
{
    // An empty folder means no texture is uploaded, so the expected list can go straight from
    // glGenTextures to the fixed state. The window is created before either, since GL calls need
    // the context that comes with it.
    InTempDir cwd({});
    ASSERT_TRUE(cwd.ok());
    std::string out;
    EXPECT_EQ(run_main(3, &out), 0);
    EXPECT_EQ(out, kBanner);

    const std::vector<std::string> want = {
        "glutInit", "glutInitDisplayMode", "glutInitWindowSize", "glutInitWindowPosition",
        "glutCreateWindow",
        // init_scene with no input files
        "glGenTextures", "glEnable", "glCullFace", "glClearColor", "glEnable", "glEnable",
        "glTexEnvf", "glFogfv", "glFogi", "glFogf",
        // callbacks, loop, and the clean-up after the loop returns
        "glutDisplayFunc", "glutReshapeFunc", "glutKeyboardFunc", "glutMouseFunc",
        "glutMotionFunc", "glutIdleFunc", "glutMainLoop", "glDeleteTextures"};
    // Asserted, not just expected, because the checks below index calls up to c[22], the last of
    // the 23.
    ASSERT_EQ(standin::names(), want);
    const std::vector<GlCall>& c = standin::calls;
    expect_args(c[0], {3});
    expect_args(c[1], {18});
    expect_args(c[2], {640, 480});
    expect_args(c[3], {100, 100});
    EXPECT_EQ(c[4].text, "OpenGL Demo - Orvanel");
    expect_args(c[5], {3});
    expect_fixed_state(std::vector<GlCall>(c.begin(), c.begin() + 15), 6);
    // glDeleteTextures is recorded as the count followed by the names, so this is three textures
    // named 1, 2 and 3, the ones glGenTextures handed out.
    expect_args(c[22], {3, 1, 2, 3});

    EXPECT_EQ(standin::display_func, &display_frame);
    EXPECT_EQ(standin::reshape_func, &reshape_window);
    EXPECT_EQ(standin::keyboard_func, &on_key);
    EXPECT_EQ(standin::mouse_func, &on_mouse_button);
    EXPECT_EQ(standin::motion_func, &on_mouse_drag);
    EXPECT_EQ(standin::idle_func, &on_idle);
    EXPECT_EQ(fill_mode, 1);
}

TEST_F(ShellTest, MainWithAllFilesPrintsOnlyTheBanner)
{
    // Compared with the run in an empty folder, the three uploads are the only difference looked
    // for: loading the files must add nothing to standard output.
    InTempDir cwd({"ground.bmp", "waves.bmp", "heightmap.bmp"});
    ASSERT_TRUE(cwd.ok());
    std::string out;
    EXPECT_EQ(run_main(1, &out), 0);
    EXPECT_EQ(out, kBanner);
    expect_args(standin::named("glutInit")[0], {1});
    EXPECT_EQ(standin::count("glTexImage2D"), 3);
    EXPECT_EQ(standin::count("glutMainLoop"), 1);
}

TEST_F(ShellTest, InitSceneUploadsThePresentFilesThenSetsTheFixedState)
{
    struct Upload {
        unsigned texture;
        int size;
    };
    struct Case {
        std::vector<std::string> files;
        std::vector<Upload> uploads;  // in order, by the name bound at the time
    };
    // glGenTextures hands out 1, 2, 3 for ground, waves and terrain
    const std::vector<Case> cases = {
        {{}, {}},
        {{"ground.bmp"}, {{1, 128}}},
        {{"waves.bmp"}, {{2, 128}}},
        {{"heightmap.bmp"}, {{3, 256}}},
        {{"heightmap.bmp", "waves.bmp", "ground.bmp"}, {{1, 128}, {2, 128}, {3, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.files.size() << " files, first "
                                          << (c.files.empty() ? "-" : c.files[0]));
        support::reset_program_state();
        InTempDir cwd(c.files);
        ASSERT_TRUE(cwd.ok());
        // Six values that differ from the start pose, so a field that init_scene failed to set
        // would keep its old number and be noticed.
        camera = {1, 2, 3, 4, 5, 6};
        init_scene();

        const std::vector<GlCall>& calls = standin::calls;
        // One glGenTextures and nine fixed-state calls are the least there can be. The check also
        // protects the unsigned calls.size() - 9 used below from wrapping round.
        ASSERT_GE(calls.size(), 10u);
        EXPECT_STREQ(calls[0].name, "glGenTextures");
        expect_args(calls[0], {3});
        EXPECT_EQ(textures[TEX_GROUND], 1u);
        EXPECT_EQ(textures[TEX_WAVES], 2u);
        EXPECT_EQ(textures[TEX_TERRAIN], 3u);

        // every upload sits between the name generation and the fixed state
        std::vector<Upload> got;
        // An upload call does not say which texture it fills; GL writes to the one bound at that
        // moment. The loop therefore remembers the last bound name and pairs it with the next
        // glTexImage2D, whose arguments 3 and 4 are width and height.
        unsigned bound = 0;
        for (size_t k = 1; k < calls.size() - 9; k++) {
            if (std::string(calls[k].name) == "glBindTexture")
                bound = (unsigned)calls[k].arg[1];
            if (std::string(calls[k].name) == "glTexImage2D") {
                EXPECT_EQ(calls[k].arg[3], calls[k].arg[4]);
                got.push_back({bound, (int)calls[k].arg[3]});
            }
        }
        ASSERT_EQ(got.size(), c.uploads.size());
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].texture, c.uploads[k].texture) << "upload " << k;
            EXPECT_EQ(got[k].size, c.uploads[k].size) << "upload " << k;
        }
        expect_fixed_state(calls, calls.size() - 9);
        EXPECT_EQ(standin::count("glPolygonMode"), 0);
        EXPECT_EQ(fill_mode, 1);

        EXPECT_EQ(camera.x, 128.5f);
        EXPECT_EQ(camera.z, 1.0f);
        EXPECT_EQ(camera.pitch, 0.0f);
        EXPECT_EQ(camera.yaw, 0.0f);
        EXPECT_EQ(camera.roll, 0.0f);
        EXPECT_EQ(camera.y, ground_height(128.5f, 20.0f, 1.0f));
        // Uploads are listed in the order ground, waves, terrain, so the 256-wide terrain can only
        // be the last entry. The empty test comes first because back() needs an element.
        if (c.uploads.empty() || c.uploads.back().size != 256) {
            EXPECT_EQ(camera.y, 5.5f);  // no height field
        } else {
            // cell (128, 1), u = 0.5, w = 0
            double h00 = height_map[128 * 257 + 1], h01 = height_map[128 * 257 + 2],
                   h11 = height_map[129 * 257 + 2];
            // Each height unit is worth 1/20 and the eye sits 5.5 above the ground. With h00 =
            // 100, h01 = 90 and h11 = 110 the ground is 100 + 20 * 0.5 = 110, and camera.y is 5.5
            // + 5.5 = 11.
            EXPECT_NEAR(camera.y, 0.05 * (h00 + (h11 - h01) * 0.5) + 5.5, 1e-4);
            EXPECT_NE(camera.y, 5.5f);
        }
    }
}

TEST_F(ShellTest, FirstFrameClearsLoadsTheViewDrawsAndSwaps)
{
    for (bool with_terrain : {false, true}) {
        SCOPED_TRACE(with_terrain ? "with a height field" : "without a height field");
        support::reset_program_state();
        InTempDir cwd(with_terrain ? std::vector<std::string>{"heightmap.bmp"}
                                   : std::vector<std::string>{});
        ASSERT_TRUE(cwd.ok());
        std::string out;
        ASSERT_EQ(run_main(1, &out), 0);
        if (!with_terrain) {
            EXPECT_EQ(camera.y, 5.5f);
        }

        // what the scene alone draws in this state
        standin::calls.clear();
        // Drawing the scene alone gives the reference list, so this test need not know what a
        // scene consists of. The recorder is cleared before and after, and the same program state
        // is then drawn once more through the registered callback.
        render_scene();
        std::vector<std::string> scene = standin::names();

        standin::calls.clear();
        ASSERT_NE(standin::display_func, nullptr);
        standin::display_func();
        const std::vector<GlCall>& c = standin::calls;
        ASSERT_EQ(c.size(), 5 + scene.size() + 1);
        EXPECT_STREQ(c[0].name, "glClear");
        expect_args(c[0], {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT});
        EXPECT_STREQ(c[1].name, "glLoadIdentity");
        EXPECT_STREQ(c[2].name, "glRotatef");
        // Pitch is negated on its way to glRotatef, so a level camera may send -0.0, which still
        // compares equal to 0.
        expect_args(c[2], {0, 1, 0, 0});
        EXPECT_STREQ(c[3].name, "glRotatef");
        expect_args(c[3], {0, 0, 1, 0});
        EXPECT_STREQ(c[4].name, "glTranslatef");
        expect_args(c[4], {-128.5, -camera.y, 1.0});
        std::vector<std::string> names = standin::names();
        // The five calls before the scene and the buffer swap after it are cut off, and what
        // remains must match the reference name by name.
        EXPECT_EQ(std::vector<std::string>(names.begin() + 5, names.end() - 1), scene);
        EXPECT_EQ(names.back(), "glutSwapBuffers");
        EXPECT_EQ(standin::count("glutPostRedisplay"), 0);
        // The frame loads its view into whichever matrix is current, so it relies on
        // reshape_window having left GL_MODELVIEW selected.
        EXPECT_EQ(standin::count("glMatrixMode"), 0);
    }
}

TEST_F(ShellTest, ViewTransformTakesYawBeforePitchAndTranslatesByPlusColumn)
{
    struct Case {
        float x, y, z, yaw, pitch;
    };
    const std::vector<Case> cases = {{10, 7, 40, -35, 20}, {128.5f, 9.25f, 1, 170, -89}};
    for (const Case& v : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << v.yaw << " pitch " << v.pitch);
        // directly, and through the frame from the camera record
        for (bool via_frame : {false, true}) {
            standin::reset();
            if (via_frame) {
                // The camera record takes pitch before yaw, the reverse of the order in Case and
                // in apply_view_transform. The roll of 25 must not show up among the three calls
                // checked below.
                camera = {v.x, v.y, v.z, v.pitch, v.yaw, 25.0f};
                display_frame();
                // Drops glClear and glLoadIdentity, so that the view transform starts at index 0
                // on both routes.
                standin::calls.erase(standin::calls.begin(), standin::calls.begin() + 2);
            } else {
                apply_view_transform(v.x, v.y, v.z, v.yaw, v.pitch);
                ASSERT_EQ(standin::calls.size(), 3u);
            }
            const std::vector<GlCall>& c = standin::calls;
            ASSERT_GE(c.size(), 3u);
            EXPECT_STREQ(c[0].name, "glRotatef");
            // GL applies the last transform issued to a vertex first, so a point is translated,
            // then turned by yaw, then by pitch. The first case expects glRotatef(-20, 1, 0, 0),
            // glRotatef(-35, 0, 1, 0) and glTranslatef(-10, -7, 40): pitch, x and y change sign,
            // while yaw and z do not.
            expect_args(c[0], {-v.pitch, 1, 0, 0});
            EXPECT_STREQ(c[1].name, "glRotatef");
            expect_args(c[1], {v.yaw, 0, 1, 0});
            EXPECT_STREQ(c[2].name, "glTranslatef");
            expect_args(c[2], {-v.x, -v.y, v.z});
        }
    }
}

TEST_F(ShellTest, ReshapeSetsViewportAndPerspective)
{
    struct Case {
        int w, h;
        double aspect;
    };
    // The aspect is compared exactly, so it has to be a double division: 401 / 400 in integers
    // would give 1, not 1.0025. A height of 0 must give an aspect of 1 instead of dividing by
    // zero, while the viewport still receives the real size.
    const std::vector<Case> cases = {
        {1000, 400, 2.5}, {640, 480, 640.0 / 480.0}, {401, 400, 401.0 / 400.0},
        {400, 1000, 0.4}, {300, 0, 1.0},             {0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        standin::reset();
        reshape_window(c.w, c.h);
        const std::vector<std::string> want = {"glViewport",     "glMatrixMode", "glLoadIdentity",
                                               "gluPerspective", "glMatrixMode", "glLoadIdentity"};
        ASSERT_EQ(standin::names(), want);
        const std::vector<GlCall>& calls = standin::calls;
        expect_args(calls[0], {0, 0, (double)c.w, (double)c.h});
        expect_args(calls[1], {GL_PROJECTION});
        expect_args(calls[3], {45.0, c.aspect, 2.0, 500.0});
        // The modelview matrix must be selected again at the end, because display_frame does not
        // choose a matrix itself.
        expect_args(calls[4], {GL_MODELVIEW});
    }
}

// What main did with a command line.
struct MainRun {
    int status;
    std::string out, err;
};

// main on "orvanel" and args, from a reset program state
MainRun run_main_on(const std::vector<std::string>& args)
{
    support::reset_program_state();
    std::vector<std::string> storage = {"orvanel"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is complete, since adding another string could move the
    // earlier ones. Main gets pointers into these copies, so it cannot alter the case table.
    for (std::string& s : storage)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = orvanel_main((int)storage.size(), argv.data());
    // Both captures must be ended before the next run, because gtest allows only one active
    // capture per stream.
    std::string err = testing::internal::GetCapturedStderr();
    return {rc, testing::internal::GetCapturedStdout(), err};
}

// words with every "DIR" replaced by folder
std::vector<std::string> with_folder(std::vector<std::string> words, const std::string& folder)
{
    // Only a word that is exactly DIR is replaced. The list is taken by value, so the caller's
    // table keeps its placeholder for the other checks.
    for (std::string& w : words)
        if (w == "DIR")
            w = folder;
    return words;
}

// the working directory
std::string working_directory()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(ShellOptions, HelpAndVersionPrintAndReturnBeforeAnyWindow)
{
    struct Case {
        std::vector<std::string> args;
        std::string first_line;  // of what is printed
    };
    const std::vector<Case> cases = {
        {{"--help"}, "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]"},
        {{"-h"}, "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]"},
        {{"--version"}, "orvanel " ORVANEL_VERSION},
        // found after GLUT options too, and the first of two wins
        {{"-geometry", "800x600", "--version", "--help"}, "orvanel " ORVANEL_VERSION},
        // before any look at a folder argument
        {{"no-such-folder", "--help"}, "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " ... (" + std::to_string(c.args.size()) + " arguments)");
        MainRun run = run_main_on(c.args);
        const std::string& out = run.out;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Only the first line is compared, which leaves the rest of the help text free to change.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(out.find("ORVANEL DEMO"), std::string::npos) << "the banner was printed";
        EXPECT_EQ(standin::names(), std::vector<std::string>{}) << "GL or GLUT was called";
    }
}

TEST(ShellOptions, ExaggerationIsTakenFromTheArgumentsAndHiddenFromGlut)
{
    struct Case {
        std::vector<std::string> args;  // "DIR" stands for the folder with the three files
        std::vector<std::string> glut;  // what glutInit must see, "DIR" likewise
        float exaggeration;
    };
    const std::vector<Case> cases = {
        {{}, {"orvanel"}, 1.0f},
        {{"--exaggeration", "2"}, {"orvanel"}, 2.0f},
        {{"--exaggeration=0.1"}, {"orvanel"}, 0.1f},
        {{"--exaggeration", "20", "DIR"}, {"orvanel"}, 20.0f},
        {{"DIR", "--exaggeration", "2.5e0", "-display", ":1"}, {"orvanel", "-display", ":1"}, 2.5f},
        // the last one given wins
        {{"--exaggeration", "3", "-iconic", "--exaggeration=0.5"}, {"orvanel", "-iconic"}, 0.5f},
        // a GLUT value that looks like it stays GLUT's
        {{"-display", "--exaggeration"}, {"orvanel", "-display", "--exaggeration"}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.args.size() << " arguments");
        // The three files are in the working directory itself, so the cases without a folder
        // argument have them at hand as well.
        InTempDir data({"heightmap.bmp", "waves.bmp", "ground.bmp"});
        ASSERT_TRUE(data.ok());
        MainRun run = run_main_on(with_folder(c.args, data.path()));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, kBanner);
        EXPECT_EQ(standin::glut_arguments, with_folder(c.glut, data.path()));
        // The cases expecting 1 also depend on the reset in run_main_on: the last one follows a
        // run that left 0.5 behind. The comparison is exact, so "0.1" must become the same float
        // as 0.1f.
        EXPECT_EQ(exaggeration, c.exaggeration);
    }
}

TEST(ShellOptions, AnExaggerationOutOfRangeOrNoNumberIsAUsageError)
{
    struct Case {
        std::vector<std::string> args;
        std::string value;  // as quoted in the message
    };
    // The values 0.09 and 20.01 lie just outside the limits, while the test above shows that 0.1
    // and 20 themselves are accepted. An option with nothing after it is reported like an empty
    // value, and trailing characters as in 2x reject the whole word.
    const std::vector<Case> cases = {
        {{"--exaggeration", "0.09"}, "0.09"}, {{"--exaggeration", "20.01"}, "20.01"},
        {{"--exaggeration", "-2"}, "-2"},     {{"--exaggeration", "nan"}, "nan"},
        {{"--exaggeration", "inf"}, "inf"},   {{"--exaggeration", "2x"}, "2x"},
        {{"--exaggeration", ""}, ""},         {{"--exaggeration"}, ""},
        {{"--exaggeration="}, ""},            {{"-iconic", "--exaggeration", "two"}, "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        InTempDir cwd({"heightmap.bmp"});
        ASSERT_TRUE(cwd.ok());
        MainRun run = run_main_on(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "orvanel: --exaggeration takes a number from 0.1 to 20, not \"" + c.value + "\"\n"
                           "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]\n"
                           "       orvanel --help | -h | --version\n"
                           "see orvanel --help\n");
        EXPECT_EQ(standin::names(), std::vector<std::string>{}) << "GL or GLUT was called";
    }
}

TEST(ShellFolder, TheFolderAmongTheArgumentsIsReadFromAndHiddenFromGlut)
{
    struct Case {
        std::vector<std::string> args;  // "DIR" stands for the folder with the three files
        std::vector<std::string> glut;  // what glutInit must see, "DIR" likewise
        bool entered;                   // the program reads from DIR
    };
    const std::vector<Case> cases = {
        {{"DIR"}, {"orvanel"}, true},
        {{"DIR", "-display", ":1"}, {"orvanel", "-display", ":1"}, true},
        {{"-display", ":1", "DIR", "-iconic"}, {"orvanel", "-display", ":1", "-iconic"}, true},
        // the value of a GLUT option is no folder, even where it names one
        {{"-display", "DIR"}, {"orvanel", "-display", "DIR"}, false},
        {{"-geometry", "DIR", "-iconic"}, {"orvanel", "-geometry", "DIR", "-iconic"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.args.size() << " arguments, from " << c.args[0]);
        InTempDir data({"heightmap.bmp", "waves.bmp", "ground.bmp"});
        // Created second, so this empty folder is the working directory when main starts. Three
        // uploads can then only come from the folder named in the arguments, and none means it was
        // not entered.
        InTempDir started_in({});  // empty: the program reads nothing here
        ASSERT_TRUE(data.ok() && started_in.ok());

        MainRun run = run_main_on(with_folder(c.args, data.path()));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kBanner);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(standin::glut_arguments, with_folder(c.glut, data.path()));
        EXPECT_EQ(standin::count("glTexImage2D"), c.entered ? 3 : 0);
        EXPECT_EQ(standin::count("glutMainLoop"), 1);
        // The folder is entered with a change of directory that remains in force after main
        // returns, so the working directory shows which one was used.
        EXPECT_EQ(working_directory(), c.entered ? data.path() : started_in.path());
    }
}

TEST(ShellFolder, AnythingButOneFolderIsAUsageErrorBeforeTheBanner)
{
    struct Case {
        std::vector<std::string> args;  // "DIR" stands for a folder
        std::string problem;            // the first line of stderr, after "orvanel: "
    };
    const std::vector<Case> cases = {
        {{"no-such-folder"}, "no-such-folder: no such folder"},
        {{"heightmap.bmp", "-display", ":1"},
         "heightmap.bmp is not a folder; give the folder that holds heightmap.bmp, waves.bmp and ground.bmp"},
        {{"DIR", "-iconic", "DIR"}, "one folder at most: DIR and DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The file is there so that the second case names something that exists but is no folder,
        // which needs a different message from a name that does not exist.
        InTempDir cwd({"heightmap.bmp"});
        ASSERT_TRUE(cwd.ok());
        std::vector<std::string> args = c.args;
        std::string problem = c.problem;
        for (std::string& w : args)
            if (w == "DIR")
                w = cwd.path();
        // Here the placeholder stands inside a sentence, so with_folder, which compares whole
        // words, would miss it. The loop replaces its three letters until none are left, twice for
        // the message about two folders.
        for (size_t at; (at = problem.find("DIR")) != std::string::npos;)
            problem.replace(at, 3, cwd.path());

        MainRun run = run_main_on(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "") << "the banner or more was printed";
        EXPECT_EQ(run.err, "orvanel: " + problem + "\n"
                           "usage: orvanel [--exaggeration X] [DIR] [GLUT options...]\n"
                           "       orvanel --help | -h | --version\n"
                           "see orvanel --help\n");
        EXPECT_EQ(standin::names(), std::vector<std::string>{}) << "GL or GLUT was called";
        EXPECT_EQ(working_directory(), cwd.path());
    }
}
