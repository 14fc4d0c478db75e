// SPDX-License-Identifier: MIT
// isolated_read.cpp -- read_raster in a forked child; its answer (error or grids and what was read) back through a pipe.
#include "importer/gdal/isolated_read.h"

#include "importer/core/stop.h"
#include "importer/core/text.h"
#include "importer/gdal/gdal_messages.h"
#include "importer/gdal/raster.h"
#include "importer/gdal/vrt_sources.h"

#include <cpl_conv.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace importer {

namespace {

constexpr uint32_t ANSWER_MAGIC = 0x4f525631;  // "ORV1": the start of a child's answer
constexpr uint32_t LONGEST_TEXT = 1 << 20;     // bytes of one string in an answer, at most
constexpr int FATAL_IN_CHILD = 86;             // the child's exit status after a fatal GDAL error: out of memory


#if defined(__LP64__)
static_assert(sizeof(Source) == 304, "Source changed: hand its new fields back from the child in each_field below");
#endif

// every field of s, to f: what the child hands back of what it read
template <class S, class F>
void each_field(S& s, F&& f)
{
    f(s.path);
    f(s.driver);
    f(s.data_type);
    f(s.width);
    f(s.height);
    f(s.bands);
    f(s.luminance);
    f(s.unit);
    f(s.unit_metres);
    f(s.unit_assumed);
    f(s.flipped_rows);
    f(s.flipped_columns);
    f(s.warped);
    f(s.gcps);
    f(s.warped_bilinear);
    f(s.overview);
    f(s.read_width);
    f(s.read_height);
    f(s.valid_cells);
    f(s.nodata_cells);
    f(s.lowest);
    f(s.highest);
    f(s.georeferenced);
    f(s.geographic);
    f(s.has_geotransform);
    f(s.srs_assigned);
    f(s.looks_like_degrees);
    f(s.ground_width);
    f(s.ground_height);
    f(s.srs_wkt);
    f(s.extent);
    f(s.above_sea_level);
}

// the answer, as the child writes it
struct Writer {
    std::vector<uint8_t> bytes;
    // one plain value
    template <class T>
    void operator()(const T& v)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    // a string: its length, then its bytes
    void operator()(const std::string& s)
    {
        (*this)((uint32_t)s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// the answer, as the parent reads it; ok turns false at the first value that is not there
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;
    // one plain value
    template <class T>
    void operator()(T& v)
    {
        ok = ok && at + sizeof v <= bytes.size();
        if (ok)
            memcpy(&v, bytes.data() + at, sizeof v);
        at += ok ? sizeof v : 0;
    }
    // a string: its length, then its bytes
    void operator()(std::string& s)
    {
        uint32_t n = 0;
        (*this)(n);
        ok = ok && n <= LONGEST_TEXT && at + n <= bytes.size();
        if (ok)
            s.assign(reinterpret_cast<const char*>(bytes.data()) + at, n);
        at += ok ? n : 0;
    }
};

// the child's answer: whether it read, the error or what was read and the grids
std::vector<uint8_t> answer(bool ok, const std::string& error, Source& info, const std::vector<Grid>& out)
{
    Writer w;
    w(ANSWER_MAGIC);
    w((uint8_t)ok);
    w(error);
    each_field(info, w);
    w((uint32_t)out.size());
    for (const Grid& g : out) {
        w(g.width);
        w(g.height);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(g.cells.data());
        w.bytes.insert(w.bytes.end(), p, p + g.cells.size() * sizeof(float));
    }
    return w.bytes;
}

// the answer in bytes into ok, error, info and out; false when it is not a whole answer
bool take_answer(const std::vector<uint8_t>& bytes, bool& ok, std::string& error, Source& info,
                 std::vector<Grid>& out)
{
    Reader r{bytes};
    uint32_t magic = 0, grids = 0;
    uint8_t read_ok = 0;
    r(magic);
    r(read_ok);
    r(error);
    each_field(info, r);
    r(grids);
    if (!r.ok || magic != ANSWER_MAGIC || grids > 4)
        return false;
    out.assign(grids, Grid());
    for (Grid& g : out) {
        r(g.width);
        r(g.height);
        size_t n = r.ok && g.width > 0 && g.height > 0 ? (size_t)g.width * g.height : 0;
        if (!r.ok || n == 0 || n > (1u << 24) || r.at + n * sizeof(float) > bytes.size())
            return false;
        g.cells.resize(n);
        memcpy(g.cells.data(), bytes.data() + r.at, n * sizeof(float));
        r.at += n * sizeof(float);
    }
    ok = read_ok != 0;
    return r.at == bytes.size();
}

// all of bytes to fd; false when the write stops short
bool write_all(int fd, const std::vector<uint8_t>& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// what the child says through its pipe: a progress or notice to pass on, or its answer, last
enum Frame : uint8_t { PROGRESS = 'P', NOTICE = 'N', ANSWER = 'A' };

// one frame of kind with body to fd; false when it cannot be written
bool send_frame(int fd, Frame kind, const std::vector<uint8_t>& body)
{
    Writer w;
    w((uint8_t)kind);
    w((uint64_t)body.size());
    w.bytes.insert(w.bytes.end(), body.begin(), body.end());
    return write_all(fd, w.bytes);
}

// the child's Report callback: its progress to the parent
void forward_progress(double done, const char* what, void* data)
{
    Writer w;
    w(done);
    w(std::string(what));
    send_frame(*static_cast<int*>(data), PROGRESS, w.bytes);
}

// the child's Report callback: its notices to the parent
void forward_notice(const std::string& line, void* data)
{
    Writer w;
    w(line);
    send_frame(*static_cast<int*>(data), NOTICE, w.bytes);
}

// Has this process threads besides the caller's? GDAL's pool of decoding
// threads, say, after a read here: a child inherits the pool without its
// threads (a job given to it would never run), so it decodes on its own
// thread then.
bool other_threads()
{
    FILE* f = fopen("/proc/self/status", "re");
    char line[256];
    int threads = 1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "Threads: %d", &threads) == 1)
            break;
    if (f)
        fclose(f);
    return threads > 1;
}

// the child: read, answer on fd, and end without running the parent's exit handlers
[[noreturn]] void child(int fd, pid_t parent, bool threaded, const std::string& path, int channels, int side,
                        const ReadOptions& how)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the parent gone, no child reads on
    if (getppid() != parent)
        _exit(3);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signal(sig, SIG_DFL);
    end_on_fatal_gdal_error(FATAL_IN_CHILD);
    if (threaded && !CPLGetConfigOption("GDAL_NUM_THREADS", nullptr))
        CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    std::vector<Grid> out;
    Source info;
    std::string error;
    bool ok = false;
    ReadOptions forwarded = how;
    forwarded.report = Report{how.report.progress ? forward_progress : nullptr,
                              how.report.notice ? forward_notice : nullptr, &fd};
    try {
        ok = guarded_read(path, channels, side, forwarded, out, info, error);
    } catch (const std::bad_alloc&) {
        error = OUT_OF_MEMORY;
        out.clear();
    }
    _exit(send_frame(fd, ANSWER, answer(ok, error, info, out)) ? 0 : 4);
}

// exactly n bytes from fd into bytes; false at the end of the pipe before them
bool read_exact(int fd, size_t n, std::vector<uint8_t>& bytes)
{
    bytes.resize(n);
    for (size_t done = 0; done < n;) {
        ssize_t got = read(fd, bytes.data() + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += (size_t)got;
    }
    return true;
}

// the child's frames on fd: its progress and notices passed on to report as they come, its answer into bytes;
// false when the pipe ends without one
bool read_answer(int fd, const Report& report, std::vector<uint8_t>& bytes)
{
    for (std::vector<uint8_t> head;;) {
        if (!read_exact(fd, 1 + sizeof(uint64_t), head))
            return false;
        uint64_t size = 0;
        memcpy(&size, head.data() + 1, sizeof size);
        if (size > (64u << 20) || !read_exact(fd, (size_t)size, bytes))
            return false;
        Reader r{bytes};
        double done = 0;
        std::string text;
        if (head[0] == ANSWER)
            return true;
        if (head[0] == PROGRESS) {
            r(done);
            r(text);
            if (r.ok)
                report_progress(report, done, text.c_str());
        } else if (head[0] == NOTICE) {
            r(text);
            if (r.ok)
                report_notice(report, text);
        }
    }
}

// is sig one that stops an import (and so the child reading for it)?
bool stop_signal_of(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

// how a child that gave no whole answer ended, as the one line says it
std::string death_of(int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == FATAL_IN_CHILD)
        return OUT_OF_MEMORY;
    if (WIFSIGNALED(status))
        return fmt("the format library failed on it: its reading crashed (%s)", strsignal(WTERMSIG(status)));
    return fmt("the format library failed on it: its reading ended without an answer (exit status %d)",
               WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

bool guarded_read(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                  Source& info, std::string& error)
{
    error = raw_source_problem(path);
    if (!error.empty()) {
        info = Source();
        info.path = path;
        out.clear();
        return false;
    }
    return read_raster(path, channels, side, how, out, info, error);
}

bool isolated_read(const std::string& path, int channels, int side, const ReadOptions& how, std::vector<Grid>& out,
                   Source& info, std::string& error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return guarded_read(path, channels, side, how, out, info, error);
    bool threaded = other_threads();
    pid_t parent = getpid(), pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return guarded_read(path, channels, side, how, out, info, error);  // no child to be had: read here
    }
    if (pid == 0) {
        close(fds[0]);
        child(fds[1], parent, threaded, path, channels, side, how);
    }
    close(fds[1]);
    std::vector<uint8_t> bytes;
    bool answered = read_answer(fds[0], how.report, bytes);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    info = Source();
    info.path = path;
    bool ok = false;
    if (!answered || !take_answer(bytes, ok, error, info, out)) {
        out.clear();
        error = death_of(status);
        if (WIFSIGNALED(status) && stop_signal_of(WTERMSIG(status)))
            ask_to_stop(WTERMSIG(status));  // stopped with us (a signal to the whole group), not a crash
        return false;
    }
    return ok;
}

}  // namespace importer
