// SPDX-License-Identifier: MIT
// test_film_options.cpp -- the film options taken out of the command line, their values and their faults.
#include "film/options.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// take_film_options on words (after the program's name); what it leaves for the rest of main
struct Taken {
    // Filled straight from take_film_options, including the problem text when the command line is
    // refused.
    FilmRequest film;
    std::vector<std::string> rest;
};

// Builds an argc and argv like those main receives, lets take_film_options pull its own words out
// of them, then collects what remains. With "data --record fly.gif" only "data" comes back in
// rest.
Taken take(std::vector<std::string> words)
{
    // Slot 0 stands for the program's name, which is why the loop over the leftovers starts at 1.
    words.insert(words.begin(), "orvanel");
    // These pointers reach into the strings of words, so words must not grow or be reassigned once
    // they are taken.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    // The closing null is left out of argc, as in main, because argc is taken from words and not
    // from argv.
    argv.push_back(nullptr);
    int argc = (int)words.size();
    // The call shortens argc and argv in place, so everything below reads the new count, not the
    // one computed above.
    Taken t{take_film_options(argc, argv.data()), {}};
    // After words are removed the array must still end in a null at the new argc, since later
    // readers of argv may rely on it.
    EXPECT_EQ(argv[argc], nullptr);
    for (int i = 1; i < argc; i++)
        t.rest.push_back(argv[i]);
    return t;
}

// Relative names are expected back as absolute ones, so the expected paths are built on the
// current directory. A failing getcwd gives an empty string.
std::string here()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

TEST(FilmOptions, GoodCommandLines)
{
    // A width and height of 0 mean that no size was asked for, and rest holds the words in their
    // original order.
    struct Case {
        std::vector<std::string> words;
        FilmOutput output;
        std::string out, path;
        int frames, fps, width, height;
        bool show_track;
        std::vector<std::string> rest;
    };
    const std::string cwd = here();
    // Without --fps the expected rate depends on the output: 20 for a GIF, 30 otherwise. A size
    // comes from --size first, then from -geometry when recording, and -geometry stays in rest
    // either way.
    const std::vector<Case> cases = {
        {{"data"}, FILM_NONE, "", "", 300, 30, 0, 0, false, {"data"}},
        {{"data", "--record", "fly.gif"}, FILM_GIF, cwd + "/fly.gif", "", 300, 20, 0, 0, false, {"data"}},
        {{"--record", "/tmp/a.mp4", "--fps", "25", "-display", ":1", "d"}, FILM_MP4, "/tmp/a.mp4", "", 300, 25, 0, 0, false, {"-display", ":1", "d"}},
        {{"--record", "frames/", "--frames", "12", "--size", "320x240"}, FILM_PNG_FOLDER, cwd + "/frames/", "", 12, 30, 320, 240, false, {}},
        {{"--record", "f.gif", "-geometry", "400x300+10+20"}, FILM_GIF, cwd + "/f.gif", "", 300, 20, 400, 300, false, {"-geometry", "400x300+10+20"}},
        {{"--record", "f.gif", "--size", "200x100", "-geometry", "400x300"}, FILM_GIF, cwd + "/f.gif", "", 300, 20, 200, 100, false, {"-geometry", "400x300"}},
        // without --record, -geometry is GLUT's alone
        {{"-geometry", "400x300", "--path", "track", "--show-track"}, FILM_NONE, "", "track", 300, 30, 0, 0, true, {"-geometry", "400x300"}},
        {{"--path", "keys.txt", "--frames", "90"}, FILM_NONE, "", cwd + "/keys.txt", 90, 30, 0, 0, false, {}},
        {{"--path", "orbit", "d", "--record", "x.GIF"}, FILM_GIF, cwd + "/x.GIF", "orbit", 300, 20, 0, 0, false, {"d"}},
    };
    for (const Case& c : cases) {
        const Taken t = take(c.words);
        // The words are printed with each failure, as the loop alone would not tell which row went
        // wrong.
        const std::string what = testing::PrintToString(c.words);
        EXPECT_EQ(t.film.problem, "") << what;
        EXPECT_EQ(t.film.output, c.output) << what;
        EXPECT_EQ(t.film.out, c.out) << what;
        EXPECT_EQ(t.film.path, c.path) << what;
        EXPECT_EQ(t.film.frames, c.frames) << what;
        EXPECT_EQ(t.film.fps, c.fps) << what;
        EXPECT_EQ(t.film.width, c.width) << what;
        EXPECT_EQ(t.film.height, c.height) << what;
        EXPECT_EQ(t.film.show_track, c.show_track) << what;
        EXPECT_EQ(t.rest, c.rest) << what;
    }
}

TEST(FilmOptions, WrongCommandLinesSayWhatIsWrong)
{
    // Each row pairs a command line with its whole message, so rewording a message means changing
    // it here too.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--record", "fly.avi"}, "--record fly.avi: the name must end in .gif or .mp4, or in / for a folder of PNG frames"},
        {{"--record"}, "--record needs a value"},
        {{"--record", "a.gif", "--frames"}, "--frames needs a value"},
        {{"--record", "a.gif", "--frames", "0"}, "--frames 0: give a whole number of frames, 1 to 100000"},
        {{"--record", "a.gif", "--frames", "12x"}, "--frames 12x: give a whole number of frames, 1 to 100000"},
        {{"--record", "a.gif", "--fps", "101"}, "--fps 101: give a whole number of frames a second, 1 to 100"},
        {{"--record", "a.gif", "--size", "640"}, "--size 640: give WIDTHxHEIGHT, each 16 to 4096"},
        {{"--record", "a.gif", "--size", "8x8"}, "--size 8x8: give WIDTHxHEIGHT, each 16 to 4096"},
        {{"--record", "/tmp/a.mp4", "--size", "641x480"}, "--record /tmp/a.mp4: an MP4 film needs an even width and height, not 641x480"},
        {{"--record", "/tmp/a.mp4", "-geometry", "640x481"}, "--record /tmp/a.mp4: an MP4 film needs an even width and height, not 640x481"},
        {{"--frames", "10"}, "--frames needs --record or --path"},
    };
    // These rows also pass through the null check in take(), so a refused command line must leave
    // a properly ended argv as well.
    for (const auto& [words, problem] : cases)
        EXPECT_EQ(take(words).film.problem, problem) << testing::PrintToString(words);
}

}  // namespace
