// SPDX-License-Identifier: MIT
// record_rate.cpp -- recording a film against drawing its frames, and the size of a 10-second GIF.
//
// Run it on a display, e.g. under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/record_rate [--rounds N] [data-dir]
// Without a data dir the sample bitmaps are written into a temporary one.
// In the program's own 640 x 480 window: the 300 frames of the orbit drawn
// as the display callback draws them, then recorded with orvanel --record's
// own code as a GIF, a folder of PNG frames and (where ffmpeg is installed)
// an MP4; the best of the rounds of each, their ratio to the drawing, and
// the bytes of the GIF of 10 seconds at the GIF's default 20 frames a second.
// The recordings are removed at the end.
#include "app/window.h"
#include "common/shared.h"
#include "film/options.h"
#include "film/outputs.h"
#include "film/path.h"
#include "film/record.h"
#include "harness/program_window.h"
#include "render/scene.h"

#include "common/opengl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int FILM_FRAMES = 300;
constexpr int DEFAULT_ROUNDS = 3;
constexpr int GIF_SECONDS = 10;

// seconds since an arbitrary start
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// the orbit's frames drawn as the display callback draws them, to the last pixel; seconds
double draw_film()
{
    const double start = now();
    for (int i = 0; i < FILM_FRAMES; i++) {
        camera = path_camera(i, FILM_FRAMES);
        display_frame();
    }
    glFinish();
    return now() - start;
}

// one recording of `frames` frames into out (by its form); seconds, or -1 when it failed
double record(const std::string& out, int frames, int fps)
{
    char frames_text[16], fps_text[16];
    snprintf(frames_text, sizeof frames_text, "%d", frames);
    snprintf(fps_text, sizeof fps_text, "%d", fps);
    std::string words[] = {"record_rate", "--record", out, "--frames", frames_text, "--fps", fps_text};
    char* argv[8] = {};
    for (int i = 0; i < 7; i++)
        argv[i] = &words[i][0];
    int argc = 7;
    const FilmRequest film = take_film_options(argc, argv);
    const double start = now();
    const int status = check_film_output(film).empty() ? record_film(film) : 1;
    return status == 0 ? now() - start : -1.0;
}

// the best of `rounds` runs of f
template <typename F>
double best_of(int rounds, F f)
{
    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const double t = f();
        if (t < 0)
            return -1;
        best = t < best ? t : best;
    }
    return best;
}

// the size of file path in bytes
long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// one line of the table: an output's time and its ratio to drawing
void report(const char* what, double seconds, double drawing)
{
    if (seconds < 0)
        printf("%-28s failed\n", what);
    else
        printf("%-28s %7.3f s  %5.1f ms a frame  %4.2f x drawing\n", what, seconds, 1000 * seconds / FILM_FRAMES, seconds / drawing);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = DEFAULT_ROUNDS;
    if (argc > 2 && !strcmp(argv[1], "--rounds")) {
        rounds = atoi(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc > 2 || rounds < 1) {
        fprintf(stderr, "usage: record_rate [--rounds N] [data-dir]\n");
        return 2;
    }
    const std::string dir = tool::open_program_window(&argc, argv, "record_rate", argc > 1 ? argv[1] : "");
    if (dir.empty())
        return 1;
    const std::string out = dir + "/record-rate";
    mkdir(out.c_str(), 0777);

    draw_film();  // warm-up
    const double drawing = best_of(rounds, draw_film);
    printf("%d frames of %dx%d along the orbit, best of %d rounds\n", FILM_FRAMES, WINDOW_WIDTH, WINDOW_HEIGHT, rounds);
    report("drawn (display callback)", drawing, drawing);
    report("recorded as GIF", best_of(rounds, [&] { return record(out + "/film.gif", FILM_FRAMES, 20); }), drawing);
    int folder = 0;
    report("recorded as PNG frames", best_of(rounds, [&] {
               const std::string frames = out + "/png-" + std::to_string(folder++) + "/";
               return record(frames, FILM_FRAMES, 30);
           }), drawing);
    if (ffmpeg_installed())
        report("recorded as MP4 (ffmpeg)", best_of(rounds, [&] { return record(out + "/film.mp4", FILM_FRAMES, 30); }), drawing);
    else
        printf("%-28s skipped: ffmpeg is not installed\n", "recorded as MP4");
    const int gif_frames = GIF_SECONDS * DEFAULT_GIF_FPS;
    record(out + "/ten.gif", gif_frames, DEFAULT_GIF_FPS);
    printf("GIF of %d s (%d frames at %d a second): %.2f MB\n", GIF_SECONDS, gif_frames, DEFAULT_GIF_FPS,
           file_size(out + "/ten.gif") / 1e6);
    // the recordings go with the run: PNG frames of every round take a few hundred MB
    const std::string remove = "rm -rf '" + out + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
}
