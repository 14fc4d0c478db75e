// SPDX-License-Identifier: MIT
// record.cpp -- the recording loop: window size, palette pass, frames, progress, signals.
#include "film/record.h"

#include "app/window.h"
#include "film/outputs.h"
#include "film/path.h"
#include "film/track_line.h"
#include "render/scene.h"

#include "common/opengl.h"
#include <GL/freeglut_ext.h>  // glutMainLoopEvent: the Linux program alone records

#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <dirent.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t stop_signal = 0;  // the signal that asks the recording to stop, or 0

// remembers the signal; the loop stops at the end of the frame
void on_stop_signal(int signal) { stop_signal = signal; }

// SIGINT and SIGTERM stop the recording; a dead ffmpeg's pipe is an error, not a signal
void catch_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// the window at width x height with the program's projection; false when it does not get there
bool size_window(int width, int height)
{
    if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
        glutReshapeWindow(width, height);
        const time_t give_up = time(nullptr) + 10;
        while ((glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) && time(nullptr) < give_up) {
            glutMainLoopEvent();
            usleep(2000);
        }
    }
    reshape_window(width, height);
    return glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height;
}

// the GIF's palette, from frames spread evenly over the film, every other pixel of every other row
GifPalette sample_palette(const FilmRequest& film, int width, int height)
{
    std::vector<uint8_t> sample, bgra, rgb;
    const int count = film.frames < PALETTE_SAMPLE_FRAMES ? film.frames : PALETTE_SAMPLE_FRAMES;
    for (int k = 0; k < count; k++) {
        draw_and_read((int)((long)k * film.frames / count), film.frames, film.show_track, width, height, bgra);
        bgra_to_rgb(bgra, width, height, rgb);
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2)
                sample.insert(sample.end(), &rgb[((size_t)y * width + x) * 3], &rgb[((size_t)y * width + x) * 3 + 3]);
    }
    return make_gif_palette(sample);
}

// the progress line: rewritten in place on a terminal, else a line every tenth of the film
void show_progress(const FilmRequest& film, int done)
{
    static const bool terminal = isatty(2);
    if (terminal) {
        fprintf(stderr, "\rorvanel: recording %s: frame %d of %d", film.out.c_str(), done, film.frames);
        if (done == film.frames)
            fprintf(stderr, "\n");
    } else if (done == film.frames || (done > 0 && done * PROGRESS_STEPS / film.frames != (done - 1) * PROGRESS_STEPS / film.frames)) {
        fprintf(stderr, "orvanel: recording %s: frame %d of %d\n", film.out.c_str(), done, film.frames);
    }
    fflush(stderr);
}

// a recording stopped by a signal: nothing left, then the signal's own ending
int stopped(int signal)
{
    output_abort();
    fprintf(stderr, "%sorvanel: recording stopped; nothing written\n", isatty(2) ? "\n" : "");
    ::signal(signal, SIG_DFL);
    raise(signal);
    return 128 + signal;
}

// the frame turned to RGB and written on a thread of its own while the next one is drawn
struct PendingFrame {
    std::thread writer;
    std::string problem;
    std::vector<uint8_t> rgb;
};

// waits for the frame being written; what went wrong with it, or ""
std::string finish_pending(PendingFrame& pending)
{
    if (pending.writer.joinable())
        pending.writer.join();
    return pending.problem;
}

// every frame drawn, read and written, each written while the next is drawn
// (two buffers, one frame in hand at a time); the exit status
int record_frames(const FilmRequest& film, int width, int height)
{
    PendingFrame pending;
    std::vector<uint8_t> bgra[2];
    for (int i = 0; i < film.frames; i++) {
        draw_and_read(i, film.frames, film.show_track, width, height, bgra[i % 2]);
        const std::string problem = finish_pending(pending);
        if (stop_signal)  // first: a signal may have stopped ffmpeg too
            return stopped(stop_signal);
        if (!problem.empty()) {
            output_abort();
            fprintf(stderr, "%sorvanel: %s\n", isatty(2) ? "\n" : "", problem.c_str());
            return 1;
        }
        pending.writer = std::thread([&pending, &bgra, i, width, height] {
            bgra_to_rgb(bgra[i % 2], width, height, pending.rgb);
            pending.problem = output_frame(pending.rgb, i);
        });
        show_progress(film, i);
    }
    std::string problem = finish_pending(pending);
    if (stop_signal)
        return stopped(stop_signal);
    show_progress(film, film.frames);
    if (problem.empty())
        problem = output_end();
    else
        output_abort();
    if (stop_signal)
        return stopped(stop_signal);
    if (!problem.empty()) {
        fprintf(stderr, "orvanel: %s\n", problem.c_str());
        return 1;
    }
    printf("orvanel: wrote %s (%d frames, %dx%d, %d a second)\n", film.out.c_str(), film.frames, width, height, film.fps);
    return 0;
}

// is path a folder with anything in it?
bool full_folder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    int entries = 0;
    while (readdir(dir))
        entries++;
    closedir(dir);
    return entries > 2;  // more than . and ..
}

}  // namespace

std::string check_film_output(const FilmRequest& film)
{
    if (film.output == FILM_MP4 && !ffmpeg_installed())
        return "--record " + film.out + ": an MP4 film is made by ffmpeg, which is not installed (Debian: apt-get install ffmpeg)";
    if (film.output == FILM_PNG_FOLDER && full_folder(film.out))
        return "--record " + film.out + ": the folder is not empty; give a new or an empty one";
    return "";
}

void film_size(const FilmRequest& film, int* width, int* height)
{
    *width = film.width > 0 ? film.width : WINDOW_WIDTH;
    *height = film.height > 0 ? film.height : WINDOW_HEIGHT;
}

void draw_and_read(int frame, int frames, bool show_track, int width, int height, std::vector<uint8_t>& bgra)
{
    camera = path_camera(frame, frames);
    begin_frame();
    render_scene();
    if (show_track)
        draw_track_line();
    // read before the swap: what a buffer holds after one is up to the driver;
    // BGRA is the pixels' own layout in Mesa's buffers
    bgra.resize((size_t)width * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glutSwapBuffers();
}

void bgra_to_rgb(const std::vector<uint8_t>& bgra, int width, int height, std::vector<uint8_t>& rgb)
{
    rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; y++) {  // GL's first row is the bottom one
        const uint8_t* from = &bgra[(size_t)(height - 1 - y) * width * 4];
        uint8_t* to = &rgb[(size_t)y * width * 3];
        for (int x = 0; x < width; x++, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
}

int record_film(const FilmRequest& film)
{
    catch_signals();
    int width = 0, height = 0;
    film_size(film, &width, &height);
    if (!size_window(width, height)) {
        fprintf(stderr, "orvanel: the window did not take the film's size %dx%d\n", width, height);
        return 1;
    }
    const GifPalette palette = film.output == FILM_GIF ? sample_palette(film, width, height) : GifPalette{};
    if (stop_signal)
        return stopped(stop_signal);
    const std::string problem = output_begin(film, width, height, palette);
    if (!problem.empty()) {
        fprintf(stderr, "orvanel: %s\n", problem.c_str());
        return 1;
    }
    return record_frames(film, width, height);
}
