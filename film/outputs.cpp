// SPDX-License-Identifier: MIT
// outputs.cpp -- the three outputs: giflib's GIF, raw frames piped to ffmpeg, PNG files; the temporary and its rename.
#include "film/outputs.h"

#include "image_files/file_bytes.h"
#include "image_files/png_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// the output being written: one at a time
struct OutputState {
    FilmOutput kind = FILM_NONE;
    std::string out, temp;
    // frames is one past the last index handed to output_frame, counting a frame whose write
    // failed; remove_temporary relies on it.
    int width = 0, height = 0, fps = 0, frames = 0;
    pid_t encoder = -1;  // ffmpeg
    int pipe_fd = -1;    // its standard input
};

// Shared without a lock: the recorder calls output_frame on a writer thread, but joins that thread
// before it makes the next call here.
OutputState state;

// out without trailing slashes
std::string trimmed(std::string out)
{
    // A folder given as films/ must become films, or the temporary would land inside it instead of
    // beside it; a lone / stays.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// the name of PNG frame number index in folder dir
std::string frame_name(const std::string& dir, int index)
{
    char name[32];
    // Index 7 gives /frame_00007.png. With MAX_FILM_FRAMES at 100000 the last index is 99999, so
    // five digits keep name order equal to frame order.
    snprintf(name, sizeof name, "/frame_%05d.png", index);
    return dir + name;
}

// runs ffmpeg reading raw RGB frames from a pipe into the temporary; false when it cannot start
bool start_encoder()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::string size = std::to_string(state.width) + "x" + std::to_string(state.height);
    const std::string rate = std::to_string(state.fps);
    const char* args[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-s", size.c_str(), "-framerate", rate.c_str(), "-i", "-", "-c:v", "libx264", "-crf", "20",
                          "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-map_metadata", "-1", "-fflags",
                          "+bitexact", "-flags:v", "+bitexact", "-f", "mp4", state.temp.c_str(), nullptr};
    state.encoder = fork();
    if (state.encoder == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        // ffmpeg must not keep the write end of its own input, or it would never see end of file.
        close(fds[1]);
        execvp("ffmpeg", (char* const*)args);
        // Reached only if execvp fails. The parent has already seen fork succeed, so a failed
        // start shows up later as exit status 127.
        _exit(127);
    }
    // With the read end held by ffmpeg alone, writing after it dies fails with EPIPE.
    close(fds[0]);
    state.pipe_fd = fds[1];
    return state.encoder > 0;
}

// every byte of data into the encoder's pipe
bool write_all(int fd, const uint8_t* data, size_t size)
{
    // A pipe may take only part of a frame, so the rest is sent again from where it stopped. The
    // write blocks while the pipe is full, which holds the recorder to ffmpeg's pace.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// closes the encoder's pipe and waits for it; its exit status (-1 when it did not end by itself)
int finish_encoder()
{
    // Closing comes before waiting: end of file is what tells ffmpeg to finish the film, and
    // waiting first would hang.
    if (state.pipe_fd >= 0)
        close(state.pipe_fd);
    state.pipe_fd = -1;
    int status = 0;
    while (state.encoder > 0 && waitpid(state.encoder, &status, 0) < 0 && errno == EINTR) {
    }
    state.encoder = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// the process's umask, which only setting it tells
mode_t current_umask()
{
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// removes the temporary: a file, or the PNG folder with the frames written so far
void remove_temporary()
{
    if (state.kind == FILM_PNG_FOLDER) {
        // rmdir takes only an empty folder, so the frames go first, including one that was only
        // partly written.
        for (int i = 0; i < state.frames; i++)
            unlink(frame_name(state.temp, i).c_str());
        rmdir(state.temp.c_str());
    } else {
        unlink(state.temp.c_str());
    }
}

}  // namespace

std::string temporary_beside(const std::string& out, FilmOutput output)
{
    const std::string path = trimmed(out);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const char* ext = output == FILM_GIF ? ".gif" : output == FILM_MP4 ? ".mp4" : "";
    // Same folder means same file system, which the final rename needs. For /a/film.gif and
    // process 42 this gives /a/.film.gif.partial-42.gif.
    return dir + "/." + name + ".partial-" + std::to_string((long)getpid()) + ext;
}

bool ffmpeg_installed()
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty entry after a trailing colon be looked at too; an empty entry means the
    // working directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/ffmpeg").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string output_begin(const FilmRequest& film, int width, int height, const GifPalette& palette)
{
    state = OutputState();
    state.kind = film.output;
    state.out = trimmed(film.out);
    state.temp = temporary_beside(film.out, film.output);
    state.width = width, state.height = height, state.fps = film.fps;
    bool ok = true;
    if (state.kind == FILM_GIF)
        ok = gif_begin(state.temp, width, height, palette);
    else if (state.kind == FILM_MP4)
        ok = start_encoder();
    else
        ok = mkdir(state.temp.c_str(), 0777) == 0;
    return ok ? "" : "cannot write " + state.temp + ": " + strerror(errno);
}

std::string output_frame(const std::vector<uint8_t>& rgb, int index)
{
    bool ok = true;
    if (state.kind == FILM_GIF)
        ok = gif_frame(rgb.data(), gif_delay(index, state.fps));
    else if (state.kind == FILM_MP4)
        ok = write_all(state.pipe_fd, rgb.data(), rgb.size());
    else
        ok = image_files::write_bytes(frame_name(state.temp, index),
                                      png::file(state.width, state.height, rgb));
    state.frames = index + 1;
    if (ok)
        return "";
    // Collecting the exit status here also sets encoder to -1, so a following output_abort does
    // not signal a process that is already gone.
    if (state.kind == FILM_MP4)
        return "ffmpeg stopped taking frames (exit status " + std::to_string(finish_encoder()) + ")";
    return "cannot write " + state.temp + ": " + strerror(errno);
}

std::string output_end()
{
    std::string problem;
    if (state.kind == FILM_GIF && !gif_end())
        problem = "cannot write " + state.temp;
    if (state.kind == FILM_MP4) {
        const int status = finish_encoder();
        if (status != 0)
            problem = "ffmpeg failed (exit status " + std::to_string(status) + ")";
    }
    // With a umask of 022 the film gets mode 0644. This precedes the rename, so the film appears
    // under its own name with its final mode.
    if (problem.empty() && state.kind == FILM_GIF)
        chmod(state.temp.c_str(), 0666 & ~current_umask());  // giflib makes its files private
    // Replaces an existing film in one step; for PNG frames the target may be an existing folder
    // only if it is empty.
    if (problem.empty() && rename(state.temp.c_str(), state.out.c_str()) != 0)
        problem = "cannot put the film in place as " + state.out + ": " + strerror(errno);
    if (!problem.empty())
        remove_temporary();
    return problem;
}

void output_abort()
{
    if (state.kind == FILM_GIF)
        gif_end();
    // The check on encoder matters: kill with -1 would signal every process the user may signal.
    if (state.kind == FILM_MP4 && state.encoder > 0) {
        // Sent while the pipe is still open, so ffmpeg is told to stop before it can take end of
        // file for a complete film. Waiting for it then comes before its file is removed.
        kill(state.encoder, SIGTERM);
        finish_encoder();
    }
    remove_temporary();
}
