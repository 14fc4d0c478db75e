// SPDX-License-Identifier: MIT
// frame_rate.cpp -- frame rate of the real scene on the real GL, against its replay floor, full resolution and the bare sky.
//
// Run it on a display, e.g. under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/frame_rate [--mallopt] [--pinned N] [--rounds N] [data-dir]
// Without a data dir the sample bitmaps are written into a temporary one.
// Everything is measured in the program's own 640 x 480 window and GL
// state, at the start pose and along a fixed scripted flight.  A second
// copy of this tool, pinned to N cores (2 unless --pinned says otherwise,
// 0 for none) with LP_NUM_THREADS=N, measures the same frames in its own
// window, round for round in turn with this one, and one report shows both.
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "bench/gl_record.h"
#include "common/bmp_layout.h"
#include "common/shared.h"
#include "render/draw_node.h"
#include "render/refine.h"
#include "render/scene.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "terrain/terrain.h"
#include "tools/program_window.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <fcntl.h>
#include <signal.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int WARMUP_FRAMES = 10;
constexpr int DEFAULT_ROUNDS = 5;        // rounds of every frame measurement
constexpr int DEFAULT_PINNED_CORES = 2;  // the small machine
constexpr int START_FRAMES = 120;        // frames of a start-pose measurement
constexpr int FLIGHT_FRAMES = 240;       // one flight pose per frame: one lap
constexpr int PIPELINE_RUNS = 200;       // CPU samples of the pipeline at the start pose
constexpr int FLIGHT_PIPELINE_RUNS = 3;  // ... per flight pose
constexpr int PREP_RUNS = 30;            // samples of the start-up preparation
constexpr int FULL_RES_TRIANGLES = GRID_CELLS * GRID_CELLS * 2;  // 131,072
// --mallopt: keep freed memory mapped.  32 MiB is the largest mmap
// threshold glibc takes on 64-bit; -1 never trims the heap.
constexpr int MALLOPT_MMAP_THRESHOLD = 32 << 20;
constexpr int MALLOPT_TRIM_THRESHOLD = -1;
constexpr const char* PINNED_CHILD_FLAG = "--pinned-child";  // hidden: this tool as its own child

// ---- poses -------------------------------------------------------------------------

struct Pose {
    float x, z, yaw, pitch;
};

// the camera's start in init_scene
Pose start_pose() { return {128.5f, 1.0f, 0.0f, 0.0f}; }

// one lap of a circle of radius 76 round the middle of the terrain at 2
// units a frame (the program's step), looking 20 degrees inward of the
// tangent, toward the middle
std::vector<Pose> flight_poses()
{
    std::vector<Pose> poses;
    const double radius = 76.0, pi = 3.14159265358979323846;
    for (int k = 0; k < FLIGHT_FRAMES; k++) {
        double a = 360.0 * k / FLIGHT_FRAMES;  // degrees round the circle
        double x = 128.0 + radius * std::sin(a * pi / 180.0);
        double z = 128.0 - radius * std::cos(a * pi / 180.0);
        double yaw = std::fmod(90.0 - a - 20.0 + 540.0, 360.0) - 180.0;
        poses.push_back({(float)x, (float)z, (float)yaw, 0.0f});
    }
    return poses;
}

// the camera at p, riding the ground as the program keeps it
void place_camera(const Pose& p)
{
    camera.x = p.x;
    camera.z = p.z;
    camera.yaw = p.yaw;
    camera.pitch = p.pitch;
    camera.roll = 0.0f;
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

// a camera path, the frames measured on it and one recorded real frame per pose
struct PoseSet {
    const char* name;
    std::vector<Pose> poses;
    int frames;
    std::vector<glrec::Recording> recordings;  // display_frame at poses[k]
};

enum SetId { AT_START, FLIGHT, SET_COUNT };
PoseSet pose_sets[SET_COUNT] = {
    {"start pose", {start_pose()}, START_FRAMES, {}},
    {"flight", flight_poses(), FLIGHT_FRAMES, {}},
};

// ---- clocks ------------------------------------------------------------------------

// middle value, NAN for none
double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// CPU time of this thread in microseconds
double thread_cpu_us()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// monotonic wall clock in seconds
double wall_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// minor page faults of the whole process so far (the renderer's threads too)
long minor_faults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// ---- the kinds of frame --------------------------------------------------------------

// every cell as two triangles: one strip per grid row band, wound
// counter-clockwise seen from above like the fans
void draw_full_res_terrain()
{
    for (int r = 0; r < GRID_CELLS; r++) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < GRID_VERTS; c++) {
            emit_grid_point(r, c);
            emit_grid_point(r + 1, c);
        }
        glEnd();
    }
}

// the full grid under the terrain's state
void full_res_terrain_pass() { terrain_pass(draw_full_res_terrain); }

// the program's own frame (it swaps itself)
void real_frame(const PoseSet&, int) { display_frame(); }

// the real frame's recorded GL calls at this pose, without its CPU work
void replay_frame(const PoseSet& set, int k) { glrec::replay(set.recordings[k % set.recordings.size()]); }

// the replay with the level-of-detail pipeline run before it: the real
// frame less the walk that draws the nodes
void pipeline_replay_frame(const PoseSet& set, int k)
{
    update_lod();
    replay_frame(set, k);
}

// the scene's frame with the level of detail replaced by the full grid
void full_res_frame(const PoseSet&, int)
{
    begin_frame();
    draw_sky_dome();
    full_res_terrain_pass();
    draw_water_pass();
    glutSwapBuffers();
}

// the floor of a frame: clear, view, sky, swap
void floor_frame(const PoseSet&, int)
{
    begin_frame();
    draw_sky_dome();
    glutSwapBuffers();
}

struct FrameKind {
    const char* name;
    void (*frame)(const PoseSet& set, int k);  // draws and swaps frame k, the camera placed
};

// in the order of KindId
enum KindId { REAL, REPLAY, PIPELINE_REPLAY, FULL_RES, FLOOR, KIND_COUNT };
constexpr FrameKind FRAME_KINDS[KIND_COUNT] = {
    {"LOD scene (display_frame)", real_frame},
    {"replay of its recorded GL calls", replay_frame},
    {"update_lod, then the replay", pipeline_replay_frame},
    {"full resolution, no LOD", full_res_frame},
    {"floor: clear + sky only", floor_frame},
};

// quotients of frame times printed under them
struct Ratio {
    const char* name;
    KindId over, under;
};
constexpr Ratio RATIOS[] = {
    {"real / replay (distance to the floor of our calls)", REAL, REPLAY},
    {"update_lod + replay / replay (the pipeline's share)", PIPELINE_REPLAY, REPLAY},
    {"LOD / full resolution", REAL, FULL_RES},
    {"LOD / clear + sky", REAL, FLOOR},
};

// ---- frame measurements ---------------------------------------------------------------

// one measurement, per frame
struct Sample {
    double seconds = NAN;  // wall
    double faults = NAN;   // minor page faults
    double cpu_ms = NAN;   // this thread's CPU
};

// the samples of all rounds, by kind and pose set
struct Samples {
    std::vector<Sample> of[KIND_COUNT][SET_COUNT];
};

// per frame: median wall time and thread CPU of the rounds, faults over all of them
struct Result {
    double ms = NAN, faults = NAN, cpu_ms = NAN;
};

using Results = Result[KIND_COUNT][SET_COUNT];

// the frames of one measurement, one pose per frame (cycling), glFinish
// before each clock reading so the renderer's work is counted
Sample measure(const FrameKind& kind, const PoseSet& set)
{
    for (int k = 0; k < WARMUP_FRAMES; k++) {
        place_camera(set.poses[k % set.poses.size()]);
        kind.frame(set, k);
    }
    glFinish();
    long f0 = minor_faults();
    double c0 = thread_cpu_us(), t0 = wall_s();
    for (int k = 0; k < set.frames; k++) {
        place_camera(set.poses[k % set.poses.size()]);
        kind.frame(set, k);
    }
    glFinish();
    Sample s;
    s.seconds = (wall_s() - t0) / set.frames;
    s.cpu_ms = (thread_cpu_us() - c0) * 1e-3 / set.frames;
    s.faults = (double)(minor_faults() - f0) / set.frames;
    return s;
}

// every measurement once, in turn, so a busy spell of a shared machine
// falls on all of them alike rather than on one
void run_round(Samples& samples)
{
    // each round starts one kind later, so that no kind always follows
    // the same one: in a fixed order, two copies of one kind of frame
    // measured 7 % apart
    const int first = (int)samples.of[0][0].size() % KIND_COUNT;
    for (int s = 0; s < SET_COUNT; s++)
        for (int i = 0; i < KIND_COUNT; i++) {
            int k = (first + i) % KIND_COUNT;
            samples.of[k][s].push_back(measure(FRAME_KINDS[k], pose_sets[s]));
        }
}

// the rounds of every measurement down to one result
void reduce(const Samples& samples, Results& out)
{
    for (int k = 0; k < KIND_COUNT; k++)
        for (int s = 0; s < SET_COUNT; s++) {
            std::vector<double> ms, cpu;
            double faults = 0.0;
            for (const Sample& x : samples.of[k][s]) {
                ms.push_back(x.seconds * 1e3);
                cpu.push_back(x.cpu_ms);
                faults += x.faults;
            }
            out[k][s] = {median(ms), faults / samples.of[k][s].size(), median(cpu)};
        }
}

// ---- GL queries ------------------------------------------------------------------------

PFNGLGENQUERIESPROC gen_queries;
PFNGLBEGINQUERYPROC begin_query;
PFNGLENDQUERYPROC end_query;
PFNGLGETQUERYOBJECTUIVPROC get_query_uiv;
PFNGLDELETEQUERIESPROC delete_queries;

// GL_PRIMITIVES_GENERATED needs GL 3.0; resolve the entry points at run time
bool have_queries()
{
    int major = 0;
    const char* version = (const char*)glGetString(GL_VERSION);
    if (!version || sscanf(version, "%d", &major) != 1 || major < 3)
        return false;
    gen_queries = (PFNGLGENQUERIESPROC)glutGetProcAddress("glGenQueries");
    begin_query = (PFNGLBEGINQUERYPROC)glutGetProcAddress("glBeginQuery");
    end_query = (PFNGLENDQUERYPROC)glutGetProcAddress("glEndQuery");
    get_query_uiv = (PFNGLGETQUERYOBJECTUIVPROC)glutGetProcAddress("glGetQueryObjectuiv");
    delete_queries = (PFNGLDELETEQUERIESPROC)glutGetProcAddress("glDeleteQueries");
    return gen_queries && begin_query && end_query && get_query_uiv && delete_queries;
}

// primitives generated and samples passed while draw runs
struct QueryCounts {
    unsigned primitives = 0, samples = 0;
};

// both counts round one call of draw
template <typename Draw>
QueryCounts query_counts(Draw draw)
{
    GLuint q[2] = {0, 0};
    gen_queries(2, q);
    begin_query(GL_PRIMITIVES_GENERATED, q[0]);
    begin_query(GL_SAMPLES_PASSED, q[1]);
    draw();
    end_query(GL_SAMPLES_PASSED);
    end_query(GL_PRIMITIVES_GENERATED);
    QueryCounts n;
    get_query_uiv(q[0], GL_QUERY_RESULT, &n.primitives);
    get_query_uiv(q[1], GL_QUERY_RESULT, &n.samples);
    delete_queries(2, q);
    return n;
}

struct Counts {
    unsigned min = 0, max = 0;
    double mean = 0.0;
};

// terrain triangles of the LOD scene over the poses, counted round the terrain pass alone
Counts lod_triangles(const std::vector<Pose>& poses)
{
    Counts c;
    c.min = ~0u;
    double sum = 0.0;
    for (const Pose& p : poses) {
        place_camera(p);
        begin_frame();
        update_lod();
        unsigned n = query_counts(draw_terrain).primitives;
        c.min = std::min(c.min, n);
        c.max = std::max(c.max, n);
        sum += n;
    }
    c.mean = sum / poses.size();
    return c;
}

// fragments that pass the depth test when the terrain pass alone is drawn
// into a cleared frame: both terrains must cover about the same pixels,
// or one of them is wound the wrong way
unsigned terrain_samples(void (*pass)())
{
    place_camera(start_pose());
    begin_frame();
    update_lod();
    return query_counts(pass).samples;
}

struct TerrainCounts {
    bool available = false;
    Counts lod[SET_COUNT];
    unsigned full_res = 0;                  // triangles of the full grid, as a check
    unsigned lod_pixels = 0, full_pixels = 0;  // at the start pose
};

// the triangle and pixel counts of both terrains, when GL can count
TerrainCounts terrain_counts()
{
    TerrainCounts t;
    t.available = have_queries();
    if (!t.available)
        return t;
    for (int s = 0; s < SET_COUNT; s++)
        t.lod[s] = lod_triangles(pose_sets[s].poses);
    t.full_res = query_counts(draw_full_res_terrain).primitives;
    t.lod_pixels = terrain_samples(draw_terrain);
    t.full_pixels = terrain_samples(full_res_terrain_pass);
    return t;
}

// ---- recording and its check --------------------------------------------------------------

// the real frame once per pose of every set, recorded
void record_frames()
{
    for (PoseSet& set : pose_sets) {
        set.recordings.resize(set.poses.size());
        for (size_t k = 0; k < set.poses.size(); k++) {
            place_camera(set.poses[k]);
            glrec::start(&set.recordings[k]);
            display_frame();
            glrec::stop();
        }
    }
    glFinish();
}

struct ReplayCheck {
    size_t calls = 0, vertices = 0;                // the recorded start-pose frame
    size_t replay_calls = 0, replay_vertices = 0;  // its replay, recorded again
    bool same_words = false;                       // ... call for call, argument for argument
    bool queried = false;
    QueryCounts real, replayed;                    // whole frames, by GL's own count
    GLenum error = GL_NO_ERROR;                    // after the replays of every recording
    size_t flight_calls = 0, flight_vertices = 0, bytes = 0;

    bool ok() const
    {
        return same_words && replay_calls == calls && replay_vertices == vertices &&
               error == GL_NO_ERROR &&
               (!queried || (real.primitives == replayed.primitives && real.samples == replayed.samples));
    }
};

// the start-pose recording replayed against the real frame, and every
// recording replayed once with GL asked for errors afterwards
ReplayCheck check_replay()
{
    ReplayCheck c;
    const glrec::Recording& rec = pose_sets[AT_START].recordings[0];
    c.calls = rec.calls;
    c.vertices = rec.vertices;

    glrec::Recording again;
    glrec::start(&again);
    glrec::replay_through_recorder(rec);
    glrec::stop();
    c.replay_calls = again.calls;
    c.replay_vertices = again.vertices;
    c.same_words = again.words == rec.words;

    c.queried = have_queries();
    if (c.queried) {
        place_camera(start_pose());
        c.real = query_counts(display_frame);
        c.replayed = query_counts([&rec] { glrec::replay(rec); });
    }

    while (glGetError() != GL_NO_ERROR) {}  // only the replays' errors count
    for (const PoseSet& set : pose_sets)
        for (const glrec::Recording& r : set.recordings) {
            glrec::replay(r);
            c.bytes += r.words.size() * sizeof(uint32_t);
        }
    glFinish();
    c.error = glGetError();
    for (const glrec::Recording& r : pose_sets[FLIGHT].recordings) {
        c.flight_calls += r.calls;
        c.flight_vertices += r.vertices;
    }
    return c;
}

// ---- CPU time of the level-of-detail pipeline and the terrain pass ------------------------

struct PipelineTimes {
    double offsets = NAN, visible = NAN, refine = NAN, total = NAN;  // medians, microseconds
    double terrain = NAN;  // draw_terrain with its GL calls, this thread's CPU
};

// each step of update_lod timed on its own, all runs back to back as the
// figures in the README were taken; then, in a pass of its own, the
// terrain pass into an opened frame, glFinish outside the clock so that
// frames do not pile up
PipelineTimes pipeline_times(const std::vector<Pose>& poses, int runs_per_pose)
{
    std::vector<double> a, b, c, t, d;
    for (const Pose& p : poses) {
        place_camera(p);
        for (int k = 0; k < runs_per_pose; k++) {
            double t0 = thread_cpu_us();
            update_view_offsets();
            double t1 = thread_cpu_us();
            mark_visible_nodes();
            double t2 = thread_cpu_us();
            refine_pyramid();
            double t3 = thread_cpu_us();
            a.push_back(t1 - t0);
            b.push_back(t2 - t1);
            c.push_back(t3 - t2);
            t.push_back(t3 - t0);
        }
    }
    for (const Pose& p : poses) {
        place_camera(p);
        for (int k = 0; k < runs_per_pose; k++) {
            begin_frame();
            update_lod();
            double t0 = thread_cpu_us();
            draw_terrain();
            d.push_back(thread_cpu_us() - t0);
            glFinish();
        }
    }
    return {median(a), median(b), median(c), median(t), median(d)};
}

// ---- start-up preparation ------------------------------------------------------------------

struct PrepTimes {
    bool read = false;
    double shore = NAN, colors = NAN, lighting = NAN, bake = NAN, pyramid = NAN, whole = NAN;  // medians, us
};

// each preparation step on its own, from the heights as read, in
// prepare_terrain's order (so every run leaves the same state), then
// load_terrain as a whole with its file reading and texture upload
PrepTimes prep_times()
{
    PrepTimes pt;
    pt.read = read_height_file(HEIGHT_FILE_NAME);
    if (!pt.read)
        return pt;
    std::vector<unsigned char> raw(height_map, height_map + sizeof height_map);
    std::vector<double> s, c, l, b, p, w;
    for (int k = 0; k < PREP_RUNS; k++) {
        std::memcpy(height_map, raw.data(), raw.size());
        double t0 = thread_cpu_us();
        condition_shore();
        double t1 = thread_cpu_us();
        color_vertices();
        double t2 = thread_cpu_us();
        compute_lighting();
        double t3 = thread_cpu_us();
        double wb = wall_s();
        bake_color_texture();
        glFinish();
        double bake_us = (wall_s() - wb) * 1e6;
        double t4 = thread_cpu_us();
        build_lod_pyramid();
        double t5 = thread_cpu_us();
        s.push_back(t1 - t0);
        c.push_back(t2 - t1);
        l.push_back(t3 - t2);
        b.push_back(bake_us);
        p.push_back(t5 - t4);
    }
    for (int k = 0; k < PREP_RUNS; k++) {
        double t0 = wall_s();
        load_terrain(HEIGHT_FILE_NAME);
        glFinish();
        w.push_back((wall_s() - t0) * 1e6);
    }
    pt.shore = median(s);
    pt.colors = median(c);
    pt.lighting = median(l);
    pt.bake = median(b);
    pt.pyramid = median(p);
    pt.whole = median(w);
    return pt;
}

// ---- machine -------------------------------------------------------------------------------

// the first model name in /proc/cpuinfo
std::string cpu_model()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

// the cores this process may run on, as a list like 0-14 or 13,14
std::string allowed_cores(int* count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    *count = CPU_COUNT(&set);
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (!CPU_ISSET(c, &set) || (c > 0 && CPU_ISSET(c - 1, &set)))
            continue;
        int last = c;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            last++;
        list += (list.empty() ? "" : ",") + std::to_string(c) +
                (last > c ? "-" + std::to_string(last) : "");
    }
    return list;
}

// what one copy of the tool ran on
struct RunInfo {
    bool ran = false;
    int cores = 0;
    std::string core_list, lp_threads, renderer;
    bool replay_ok = false;
};

// the cores, thread setting and renderer of this copy
RunInfo this_run()
{
    RunInfo r;
    r.ran = true;
    r.core_list = allowed_cores(&r.cores);
    const char* lp = getenv("LP_NUM_THREADS");
    r.lp_threads = lp ? lp : "unset";
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    r.renderer = renderer ? renderer : "?";
    return r;
}

// ---- the pinned copy ------------------------------------------------------------------------

struct Options {
    bool mallopt = false;
    bool mallopt_ok = false;  // both settings taken
    int pinned_cores = DEFAULT_PINNED_CORES;
    int rounds = DEFAULT_ROUNDS;
    bool child = false;
    std::string data_dir;
};

// this tool again as a child, on the last n cores this one may use and
// with LP_NUM_THREADS=n, talking over its standard input and output
struct Child {
    pid_t pid = -1;
    int to = -1;           // its standard input
    FILE* from = nullptr;  // its standard output
};

// the pinned copy started, reading commands; pid -1 when it could not be
Child spawn_pinned(const Options& opt, const std::string& dir)
{
    Child ch;
    cpu_set_t mine, pinned;
    CPU_ZERO(&mine);
    CPU_ZERO(&pinned);
    sched_getaffinity(0, sizeof mine, &mine);
    for (int c = CPU_SETSIZE - 1, left = opt.pinned_cores; c >= 0 && left > 0; c--)
        if (CPU_ISSET(c, &mine)) {
            CPU_SET(c, &pinned);
            left--;
        }

    std::vector<std::string> args = {"frame_rate", PINNED_CHILD_FLAG, "--rounds", std::to_string(opt.rounds)};
    if (opt.mallopt)
        args.push_back("--mallopt");
    args.push_back(dir);
    std::vector<std::string> env = {"LP_NUM_THREADS=" + std::to_string(opt.pinned_cores)};
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0)
            env.push_back(*e);
    // everything exec needs is built before fork: the child only makes system calls
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    signal(SIGPIPE, SIG_IGN);  // a child that died is noticed by write, not by a signal
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return ch;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return ch;
    }
    ch.pid = fork();
    if (ch.pid == 0) {
        dup2(down[0], STDIN_FILENO);
        dup2(up[1], STDOUT_FILENO);
        sched_setaffinity(0, sizeof pinned, &pinned);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    close(down[0]);
    close(up[1]);
    if (ch.pid < 0) {
        close(down[1]);
        close(up[0]);
        return ch;
    }
    ch.to = down[1];
    ch.from = fdopen(up[0], "r");
    return ch;
}

bool child_alive(const Child& ch) { return ch.from != nullptr; }

// a command to the child; a dead child is let go
void tell(Child& ch, const char* command)
{
    if (child_alive(ch) && write(ch.to, command, std::strlen(command)) != (ssize_t)std::strlen(command)) {
        fclose(ch.from);
        ch.from = nullptr;
    }
}

// the child's lines up to one equal to last, each handed to take; EOF lets the child go
template <typename Take>
void read_until(Child& ch, const char* last, Take take)
{
    char line[512];
    while (child_alive(ch)) {
        if (!fgets(line, sizeof line, ch.from)) {
            fclose(ch.from);
            ch.from = nullptr;
            return;
        }
        line[strcspn(line, "\n")] = '\0';
        if (std::strcmp(line, last) == 0)
            return;
        take(line);
    }
}

// the child's description of itself, as this_run gives it
void take_run_line(const char* line, RunInfo& info)
{
    char text[400];
    int n = 0;
    if (sscanf(line, "cores %d %399s", &n, text) == 2) {
        info.cores = n;
        info.core_list = text;
    } else if (sscanf(line, "lp_threads %399s", text) == 1) {
        info.lp_threads = text;
    } else if (sscanf(line, "replay_ok %d", &n) == 1) {
        info.replay_ok = n != 0;
    } else if (std::strncmp(line, "renderer ", 9) == 0) {
        info.renderer = line + 9;
    }
}

// the child's medians, "result kind set ms faults cpu_ms"
void take_result_line(const char* line, Results& out)
{
    int k = -1, s = -1;
    Result r;
    if (sscanf(line, "result %d %d %lf %lf %lf", &k, &s, &r.ms, &r.faults, &r.cpu_ms) == 5 && k >= 0 &&
        k < KIND_COUNT && s >= 0 && s < SET_COUNT)
        out[k][s] = r;
}

// the child's side: describe itself, then a round per "round" line, the
// medians on "quit"
int serve_as_child(const RunInfo& info)
{
    printf("cores %d %s\nlp_threads %s\nreplay_ok %d\nrenderer %s\nready\n", info.cores,
           info.core_list.c_str(), info.lp_threads.c_str(), info.replay_ok ? 1 : 0, info.renderer.c_str());
    fflush(stdout);
    Samples samples;
    char line[64];
    while (fgets(line, sizeof line, stdin) && std::strncmp(line, "round", 5) == 0) {
        run_round(samples);
        printf("done\n");
        fflush(stdout);
    }
    Results results;
    reduce(samples, results);
    for (int k = 0; k < KIND_COUNT; k++)
        for (int s = 0; s < SET_COUNT; s++)
            printf("result %d %d %.6f %.4f %.6f\n", k, s, results[k][s].ms, results[k][s].faults,
                   results[k][s].cpu_ms);
    printf("end\n");
    fflush(stdout);
    return 0;
}

// ---- the whole run ----------------------------------------------------------------------------

struct Report {
    Options options;
    std::string cpu;
    unsigned logical_cores = 0;
    std::string gl_version;
    RunInfo all, pinned;
    Results all_results, pinned_results;
    ReplayCheck check;
    PipelineTimes pipeline[SET_COUNT];
    TerrainCounts counts;
    PrepTimes prep;
};

// the frame rounds here and in the pinned child in turn
void measure_frames(Report& rep, Child& child)
{
    if (child_alive(child))
        read_until(child, "ready", [&](const char* l) { take_run_line(l, rep.pinned); });
    rep.pinned.ran = child_alive(child);
    Samples samples;
    for (int r = 0; r < rep.options.rounds; r++) {
        run_round(samples);
        tell(child, "round\n");
        read_until(child, "done", [](const char*) {});
    }
    reduce(samples, rep.all_results);
    tell(child, "quit\n");
    read_until(child, "end", [&](const char* l) { take_result_line(l, rep.pinned_results); });
    rep.pinned.ran = rep.pinned.ran && child_alive(child);
    if (child.from)
        fclose(child.from);
    if (child.to >= 0)
        close(child.to);
    if (child.pid > 0)
        waitpid(child.pid, nullptr, 0);
}

// ---- the report --------------------------------------------------------------------------------

constexpr int LABEL_W = 52, VALUE_W = 11;

// a row of one value per set and run (all cores, pinned), blank where missing
template <typename Value>
void value_row(const Report& rep, const char* label, const char* format, Value value)
{
    printf("%-*s", LABEL_W, label);
    for (int s = 0; s < SET_COUNT; s++)
        for (int pinned = 0; pinned < 2; pinned++) {
            double v = value(pinned ? rep.pinned_results : rep.all_results, s);
            if (pinned && !rep.pinned.ran)
                v = NAN;
            char cell[32];
            if (std::isnan(v))
                snprintf(cell, sizeof cell, "-");
            else
                snprintf(cell, sizeof cell, format, v);
            printf("%*s", VALUE_W, cell);
        }
    printf("\n");
}

// a row of one pipeline figure per set
void pipeline_row(const Report& rep, const char* label, double PipelineTimes::*field)
{
    printf("%-*s", LABEL_W, label);
    for (int s = 0; s < SET_COUNT; s++)
        printf("%*.0f", 2 * VALUE_W, rep.pipeline[s].*field);
    printf("\n");
}

// what ran where, and how
void print_machine(const Report& rep)
{
    const Options& o = rep.options;
    printf("Orvanel frame rate\n\n");
    printf("CPU          %s, %u logical cores\n", rep.cpu.c_str(), rep.logical_cores);
    printf("GL_RENDERER  %s\n", rep.all.renderer.c_str());
    printf("GL_VERSION   %s\n", rep.gl_version.c_str());
    printf("all cores    %d cores (%s), LP_NUM_THREADS %s\n", rep.all.cores, rep.all.core_list.c_str(),
           rep.all.lp_threads.c_str());
    if (rep.pinned.ran)
        printf("pinned       %d cores (%s), LP_NUM_THREADS %s, %s\n", rep.pinned.cores,
               rep.pinned.core_list.c_str(), rep.pinned.lp_threads.c_str(), rep.pinned.renderer.c_str());
    else if (o.pinned_cores > 0)
        printf("pinned       the pinned copy did not run to the end: no pinned figures\n");
    else
        printf("pinned       not run (--pinned 0)\n");
    if (o.mallopt)
        printf("malloc       --mallopt: M_MMAP_THRESHOLD %d MiB, M_TRIM_THRESHOLD %d%s\n",
               MALLOPT_MMAP_THRESHOLD >> 20, MALLOPT_TRIM_THRESHOLD, o.mallopt_ok ? "" : " (refused by malloc)");
    else
        printf("malloc       default (--mallopt keeps freed memory mapped)\n");
    printf("data         %s\n", o.data_dir.c_str());
    printf("frames       %d at the start pose, %d along the flight (a circle of radius 76 round the middle, "
           "2 units a frame),\n             every measurement in turn, %d round(s)%s\n\n",
           START_FRAMES, FLIGHT_FRAMES, o.rounds,
           rep.pinned.ran ? ", here and in the pinned copy alternately" : "");
}

// a heading, then a row per kind of frame of one figure of its result
void kind_rows(const Report& rep, const char* heading, const char* format, double (*figure)(const Result&))
{
    printf("%s\n", heading);
    for (int k = 0; k < KIND_COUNT; k++)
        value_row(rep, (std::string("  ") + FRAME_KINDS[k].name).c_str(), format,
                  [k, figure](const Results& r, int s) { return figure(r[k][s]); });
}

// the frame table: a column per pose set and core count
void print_frames(const Report& rep)
{
    std::string cores = std::to_string(rep.all.cores) + " cores";
    std::string pinned = rep.pinned.ran ? std::to_string(rep.pinned.cores) + " cores" : "(pinned)";
    printf("%-*s%*s%*s\n", LABEL_W, "", 2 * VALUE_W, pose_sets[AT_START].name, 2 * VALUE_W, pose_sets[FLIGHT].name);
    printf("%-*s", LABEL_W, "");
    for (int s = 0; s < SET_COUNT; s++)
        printf("%*s%*s", VALUE_W, cores.c_str(), VALUE_W, pinned.c_str());
    printf("\n");

    kind_rows(rep, "ms per frame (median)", "%.2f", [](const Result& r) { return r.ms; });
    kind_rows(rep, "frames per second", "%.1f", [](const Result& r) { return 1e3 / r.ms; });
    printf("ratios of frame times\n");
    for (const Ratio& q : RATIOS)
        value_row(rep, (std::string("  ") + q.name).c_str(), "%.2f",
                  [q](const Results& r, int s) { return r[q.over][s].ms / r[q.under][s].ms; });
    kind_rows(rep, "minor page faults per frame (mean)", "%.1f", [](const Result& r) { return r.faults; });
    kind_rows(rep, "main thread's CPU per frame, ms (median)", "%.2f", [](const Result& r) { return r.cpu_ms; });
}

// the sanity lines of the replay, for both copies
void print_replay_check(const ReplayCheck& c, const RunInfo& pinned)
{
    printf("\nreplay check (start pose): real frame %zu calls, %zu vertices; replay %zu calls, %zu vertices, "
           "%s\n",
           c.calls, c.vertices, c.replay_calls, c.replay_vertices,
           c.same_words ? "the same calls and arguments" : "DIFFERENT calls or arguments");
    if (c.queried)
        printf("  GL counted: real frame %u primitives, %u samples; replay %u primitives, %u samples\n",
               c.real.primitives, c.real.samples, c.replayed.primitives, c.replayed.samples);
    printf("  glGetError after replaying every recording: %s (0x%04x); recordings %zu KiB, "
           "flight %zu calls, %zu vertices\n",
           c.error == GL_NO_ERROR ? "GL_NO_ERROR" : "ERROR", c.error, c.bytes >> 10, c.flight_calls,
           c.flight_vertices);
    printf("  %s%s\n", c.ok() ? "replay check passed" : "REPLAY CHECK FAILED",
           pinned.ran ? (pinned.replay_ok ? "; passed in the pinned copy too" : "; FAILED in the pinned copy") : "");
}

// the pipeline's CPU and the triangle counts
void print_pipeline(const Report& rep)
{
    printf("\n%-*s%*s%*s\n", LABEL_W, "CPU of this thread, us per frame (median)", 2 * VALUE_W,
           pose_sets[AT_START].name, 2 * VALUE_W, pose_sets[FLIGHT].name);
    pipeline_row(rep, "LOD pipeline (update_lod)", &PipelineTimes::total);
    pipeline_row(rep, "  update_view_offsets", &PipelineTimes::offsets);
    pipeline_row(rep, "  mark_visible_nodes", &PipelineTimes::visible);
    pipeline_row(rep, "  refine_pyramid", &PipelineTimes::refine);
    pipeline_row(rep, "terrain pass with its GL calls (draw_terrain)", &PipelineTimes::terrain);

    const TerrainCounts& t = rep.counts;
    if (!t.available) {
        printf("\nterrain triangles: GL_PRIMITIVES_GENERATED is not available on this GL\n");
        return;
    }
    printf("\n%-*s%*u%*.0f\n", LABEL_W, "terrain triangles per frame, LOD (flight: mean)", 2 * VALUE_W,
           t.lod[AT_START].max, 2 * VALUE_W, t.lod[FLIGHT].mean);
    std::string range = std::to_string(t.lod[FLIGHT].min) + " - " + std::to_string(t.lod[FLIGHT].max);
    printf("%-*s%*s%*s\n", LABEL_W, "  lowest - highest", 2 * VALUE_W, "", 2 * VALUE_W, range.c_str());
    printf("%-*s%*d%*d\n", LABEL_W, "terrain triangles, full resolution", 2 * VALUE_W, FULL_RES_TRIANGLES,
           2 * VALUE_W, FULL_RES_TRIANGLES);
    printf("%-*s%*.1f%%%*.1f%%\n", LABEL_W, "  LOD share of full resolution", 2 * VALUE_W - 1,
           100.0 * t.lod[AT_START].max / FULL_RES_TRIANGLES, 2 * VALUE_W - 1,
           100.0 * t.lod[FLIGHT].mean / FULL_RES_TRIANGLES);
}

// the start-up preparation table
void print_prep(const PrepTimes& p)
{
    if (!p.read) {
        printf("\nstart-up preparation: cannot read %s\n", HEIGHT_FILE_NAME);
        return;
    }
    printf("\nstart-up preparation, median of %d runs, us\n", PREP_RUNS);
    printf("%-*s%*.0f\n", LABEL_W, "  condition_shore (CPU)", 2 * VALUE_W, p.shore);
    printf("%-*s%*.0f\n", LABEL_W, "  color_vertices (CPU)", 2 * VALUE_W, p.colors);
    printf("%-*s%*.0f\n", LABEL_W, "  compute_lighting (CPU)", 2 * VALUE_W, p.lighting);
    printf("%-*s%*.0f\n", LABEL_W, "  bake_color_texture with upload (wall)", 2 * VALUE_W, p.bake);
    printf("%-*s%*.0f\n", LABEL_W, "  build_lod_pyramid (CPU)", 2 * VALUE_W, p.pyramid);
    printf("%-*s%*.0f\n", LABEL_W, "  load_terrain as a whole, real GL (wall)", 2 * VALUE_W, p.whole);
}

// the whole report, from the collected results only
void print_report(const Report& rep)
{
    print_machine(rep);
    print_frames(rep);
    print_replay_check(rep.check, rep.pinned);
    print_pipeline(rep);
    print_prep(rep.prep);
    if (rep.counts.available)
        printf("\ntriangles counted with GL_PRIMITIVES_GENERATED round the terrain pass alone "
               "(full-resolution check: %u);\nterrain pixels drawn at the start pose: LOD %u, "
               "full resolution %u\n",
               rep.counts.full_res, rep.counts.lod_pixels, rep.counts.full_pixels);
}

// ---- options ---------------------------------------------------------------------------------

// [--mallopt] [--pinned N] [--rounds N] [data-dir]; false on anything else
bool parse_options(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--mallopt")
            o.mallopt = true;
        else if (a == PINNED_CHILD_FLAG)
            o.child = true;
        else if ((a == "--pinned" || a == "--rounds") && i + 1 < argc)
            (a == "--pinned" ? o.pinned_cores : o.rounds) = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && o.data_dir.empty())
            o.data_dir = tool::absolute_path(a);
        else
            return false;
    }
    return o.rounds > 0 && o.pinned_cores >= 0;
}

// freed memory stays mapped: no mmap for big blocks, no trimming
bool keep_freed_memory()
{
    int a = mallopt(M_MMAP_THRESHOLD, MALLOPT_MMAP_THRESHOLD);
    int b = mallopt(M_TRIM_THRESHOLD, MALLOPT_TRIM_THRESHOLD);
    return a == 1 && b == 1;
}

}  // namespace

// open the window, take every measurement, print the report
int main(int argc, char** argv)
{
    Report rep;
    Options& o = rep.options;
    if (!parse_options(argc, argv, o)) {
        fprintf(stderr, "usage: frame_rate [--mallopt] [--pinned N] [--rounds N] [data-dir]\n");
        return 2;
    }
    if (o.mallopt)  // before any GL allocation
        o.mallopt_ok = keep_freed_memory();
    o.data_dir = tool::open_program_window(&argc, argv, "frame_rate", o.data_dir);
    if (o.data_dir.empty())
        return 1;

    record_frames();
    rep.check = check_replay();
    rep.all = this_run();
    rep.all.replay_ok = rep.check.ok();
    if (o.child)
        return serve_as_child(rep.all);

    rep.cpu = cpu_model();
    rep.logical_cores = std::thread::hardware_concurrency();
    rep.gl_version = (const char*)glGetString(GL_VERSION);
    rep.prep = prep_times();
    Child child = o.pinned_cores > 0 ? spawn_pinned(o, o.data_dir) : Child{};
    measure_frames(rep, child);
    for (int s = 0; s < SET_COUNT; s++)
        rep.pipeline[s] = pipeline_times(pose_sets[s].poses, s == AT_START ? PIPELINE_RUNS : FLIGHT_PIPELINE_RUNS);
    rep.counts = terrain_counts();
    print_report(rep);
    release_textures();
    return 0;
}
