// SPDX-License-Identifier: MIT
// frame_rate.cpp -- the real frame on the real GL against the replay of its own recorded GL calls, and the pipeline's steps.
//
// Run it on a display, e.g. under Xvfb, and pin it from outside:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/frame_rate [--rounds N] [data-dir]
//   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 13,14 env LP_NUM_THREADS=2 build/frame_rate
// Without a data dir the sample bitmaps are written into a temporary one.
// Everything is measured in the program's own 640 x 480 window and GL
// state, at the start pose and along a fixed flight: the real frame, the
// replay of the GL calls the recorder (harness/gl_record.h) took of that
// frame at the same pose (the floor of any frame that makes our calls),
// the pipeline before that replay, the terrain at full resolution and a
// frame of sky alone; then the CPU of each step of the pipeline.
#include "app/ground.h"
#include "app/window.h"
#include "harness/gl_record.h"
#include "common/shared.h"
#include "harness/program_window.h"
#include "render/draw_node.h"
#include "render/refine.h"
#include "render/scene.h"
#include "render/scene_internal.h"
#include "render/visibility.h"

#include "common/opengl.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int DEFAULT_ROUNDS = 5;   // rounds of every frame measurement
constexpr int WARMUP_FRAMES = 10;   // drawn before each measurement, untimed
constexpr int START_FRAMES = 120;   // frames of a start-pose measurement
constexpr int FLIGHT_FRAMES = 240;  // one flight pose per frame: one lap
constexpr double FLIGHT_RADIUS = 76.0;      // round the middle of the terrain: 2 units a frame
constexpr double FLIGHT_INWARD_DEG = 20.0;  // looking this far inward of the tangent
constexpr int START_STEP_RUNS = 200;        // CPU samples of each pipeline step at the start pose
constexpr int FLIGHT_STEP_RUNS = 3;         // ... per flight pose

// ---- poses ---------------------------------------------------------------------------

struct Pose {
    float x, z, yaw;
};

// a camera path, the frames measured on it, and the real frame recorded at each of its poses
struct PoseSet {
    const char* name;
    std::vector<Pose> poses;
    int frames, step_runs;
    std::vector<glrec::Recording> recordings;
};

// the camera at p, level, riding the ground as the program keeps it
void place_camera(const Pose& p)
{
    camera = {p.x, camera.y, p.z, 0.0f, p.yaw, 0.0f};
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

// one lap of the circle round the middle, one pose per frame
std::vector<Pose> flight_poses()
{
    std::vector<Pose> poses;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < FLIGHT_FRAMES; k++) {
        double a = 360.0 * k / FLIGHT_FRAMES;  // degrees round the circle
        double yaw = std::fmod(90.0 - a - FLIGHT_INWARD_DEG + 540.0, 360.0) - 180.0;
        poses.push_back({(float)(128.0 + FLIGHT_RADIUS * std::sin(a * pi / 180.0)),
                         (float)(128.0 - FLIGHT_RADIUS * std::cos(a * pi / 180.0)), (float)yaw});
    }
    return poses;
}

// the start pose of init_scene, standing still; the flight
std::vector<PoseSet> pose_sets()
{
    return {{"start pose", {{128.5f, 1.0f, 0.0f}}, START_FRAMES, START_STEP_RUNS, {}},
            {"flight", flight_poses(), FLIGHT_FRAMES, FLIGHT_STEP_RUNS, {}}};
}

// the real frame once per pose of every set, recorded
void record_frames(std::vector<PoseSet>& sets)
{
    for (PoseSet& set : sets) {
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

// ---- clocks --------------------------------------------------------------------------

// middle value, NAN for none
double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// CPU time of this thread in microseconds
double thread_cpu_us()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// monotonic wall clock in microseconds
double wall_us()
{
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// ---- the kinds of frame ---------------------------------------------------------------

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

// frame k of a set, the camera placed: drawn and swapped
struct FrameKind {
    const char* name;
    void (*draw)(const PoseSet& set, int k);
};

// the real frame's recorded calls at pose k, without its CPU work
void replay(const PoseSet& set, int k) { glrec::replay(set.recordings[k % set.recordings.size()]); }

enum KindId { REAL, REPLAY, PIPELINE_REPLAY, FULL_RES, SKY, KIND_COUNT };
const FrameKind KINDS[KIND_COUNT] = {
    {"LOD scene (display_frame)", [](const PoseSet&, int) { display_frame(); }},
    {"replay of its recorded GL calls", replay},
    // the real frame less the walk that draws the nodes
    {"update_lod, then the replay",
     [](const PoseSet& set, int k) {
         update_lod();
         replay(set, k);
     }},
    // the scene with the level of detail replaced by the full grid
    {"full resolution, no LOD",
     [](const PoseSet&, int) {
         begin_frame();
         draw_sky_dome();
         terrain_pass(draw_full_res_terrain);
         draw_water_pass();
         glutSwapBuffers();
     }},
    {"floor: clear + sky only",
     [](const PoseSet&, int) {
         begin_frame();
         draw_sky_dome();
         glutSwapBuffers();
     }},
};

// ---- frame measurements -----------------------------------------------------------------

// per frame of one measurement: wall and this thread's CPU, ms
struct Sample {
    double ms, cpu_ms;
};

// the frames of one measurement, one pose per frame (cycling), glFinish
// before each clock reading so that the renderer's work is counted
Sample measure(const FrameKind& kind, const PoseSet& set)
{
    for (int k = 0; k < WARMUP_FRAMES; k++) {
        place_camera(set.poses[k % set.poses.size()]);
        kind.draw(set, k);
    }
    glFinish();
    double c0 = thread_cpu_us(), t0 = wall_us();
    for (int k = 0; k < set.frames; k++) {
        place_camera(set.poses[k % set.poses.size()]);
        kind.draw(set, k);
    }
    glFinish();
    return {(wall_us() - t0) * 1e-3 / set.frames, (thread_cpu_us() - c0) * 1e-3 / set.frames};
}

// per kind of frame and pose set, [kind][set]: the medians over the rounds, ms
struct FrameTimes {
    std::vector<std::vector<double>> ms, cpu_ms;
};

// Every measurement once per round, in turn, so that a busy spell of a
// shared machine falls on all of them alike; each round starts one kind
// later, so that no kind always follows the same one (in a fixed order,
// two copies of one kind of frame measured 7 % apart).
FrameTimes measure_rounds(const std::vector<PoseSet>& sets, int rounds)
{
    std::vector<double> ms[KIND_COUNT][2], cpu_ms[KIND_COUNT][2];
    for (int round = 0; round < rounds; round++)
        for (size_t s = 0; s < sets.size(); s++)
            for (int i = 0; i < KIND_COUNT; i++) {
                int k = (round + i) % KIND_COUNT;
                Sample x = measure(KINDS[k], sets[s]);
                ms[k][s].push_back(x.ms);
                cpu_ms[k][s].push_back(x.cpu_ms);
            }
    FrameTimes t{std::vector<std::vector<double>>(KIND_COUNT), std::vector<std::vector<double>>(KIND_COUNT)};
    for (int k = 0; k < KIND_COUNT; k++)
        for (size_t s = 0; s < sets.size(); s++) {
            t.ms[k].push_back(median(ms[k][s]));
            t.cpu_ms[k].push_back(median(cpu_ms[k][s]));
        }
    return t;
}

// ---- the pipeline's steps -----------------------------------------------------------------

// the steps of update_lod, in its order
const struct {
    const char* name;
    void (*run)();
} STEPS[] = {
    {"update_view_offsets", update_view_offsets},
    {"mark_visible_nodes", mark_visible_nodes},
    {"refine_pyramid", refine_pyramid},
};
constexpr int STEP_COUNT = sizeof STEPS / sizeof STEPS[0];

// medians over the poses and runs, microseconds of this thread's CPU: each
// step of update_lod, the whole of it, and draw_terrain
struct StepTimes {
    double step[STEP_COUNT], pipeline, terrain;
};

// Each step of update_lod timed on its own, all runs back to back; then,
// in a pass of its own, the terrain pass with its GL calls into an opened
// frame, glFinish outside the clock so that frames do not pile up.
StepTimes step_times(const PoseSet& set)
{
    std::vector<double> step[STEP_COUNT], pipeline, terrain;
    for (const Pose& p : set.poses) {
        place_camera(p);
        for (int k = 0; k < set.step_runs; k++) {
            double start = thread_cpu_us(), t = start;
            for (int i = 0; i < STEP_COUNT; i++) {
                STEPS[i].run();
                double now = thread_cpu_us();
                step[i].push_back(now - t);
                t = now;
            }
            pipeline.push_back(t - start);
        }
    }
    for (const Pose& p : set.poses) {
        place_camera(p);
        for (int k = 0; k < set.step_runs; k++) {
            begin_frame();
            update_lod();
            double t0 = thread_cpu_us();
            draw_terrain();
            terrain.push_back(thread_cpu_us() - t0);
            glFinish();
        }
    }
    StepTimes times;
    for (int i = 0; i < STEP_COUNT; i++)
        times.step[i] = median(step[i]);
    times.pipeline = median(pipeline);
    times.terrain = median(terrain);
    return times;
}

// ---- the report ---------------------------------------------------------------------------

constexpr int LABEL_W = 52, VALUE_W = 12;

// the rest of the first line of file that starts with key, after its colon; "?" if none
std::string proc_field(const char* file, const char* key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find_first_not_of(" \t", line.find(':') + 1));
    return "?";
}

// what ran where, and how
void print_machine(const std::vector<PoseSet>& sets, int rounds, const std::string& dir)
{
    const char* lp = getenv("LP_NUM_THREADS");
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    printf("Orvanel frame rate\n\n");
    printf("CPU          %s, %u logical cores\n", proc_field("/proc/cpuinfo", "model name").c_str(),
           std::thread::hardware_concurrency());
    printf("cores        %d (%s), LP_NUM_THREADS %s\n", CPU_COUNT(&allowed),
           proc_field("/proc/self/status", "Cpus_allowed_list").c_str(), lp ? lp : "unset");
    printf("GL_RENDERER  %s\n", (const char*)glGetString(GL_RENDERER));
    printf("GL_VERSION   %s\n", (const char*)glGetString(GL_VERSION));
    printf("data         %s\n", dir.c_str());
    printf("frames       %d at the %s, %d along the %s (a circle of radius %.0f round the middle),\n"
           "             every measurement in turn, %d round(s)\n",
           sets[0].frames, sets[0].name, sets[1].frames, sets[1].name, FLIGHT_RADIUS, rounds);
}

// the recordings' size, and GL's error state after every one of them is replayed
void print_replay_check(const std::vector<PoseSet>& sets)
{
    while (glGetError() != GL_NO_ERROR) {}  // only the replays' errors count
    size_t calls = 0, vertices = 0;
    for (const PoseSet& set : sets)
        for (const glrec::Recording& r : set.recordings) {
            glrec::replay(r);
            calls += r.calls;
            vertices += r.vertices;
        }
    glFinish();
    GLenum error = glGetError();
    const glrec::Recording& start = sets[0].recordings[0];
    printf("recordings   %zu calls, %zu vertices at the start pose; %zu calls, %zu vertices in all;\n"
           "             glGetError after replaying every one: %s (0x%04x)\n\n",
           start.calls, start.vertices, calls, vertices, error == GL_NO_ERROR ? "GL_NO_ERROR" : "ERROR", error);
}

// a label and one figure per set
void print_row(const std::string& label, const char* format, const std::vector<double>& values)
{
    printf("%-*s", LABEL_W, label.c_str());
    for (double v : values) {
        char cell[32];
        snprintf(cell, sizeof cell, format, v);
        printf("%*s", VALUE_W, cell);
    }
    printf("\n");
}

// quotients of frame times
struct Ratio {
    const char* name;
    KindId over, under;
};
constexpr Ratio RATIOS[] = {
    {"real / replay (distance to the floor of our calls)", REAL, REPLAY},
    {"update_lod + replay / replay (the pipeline's share)", PIPELINE_REPLAY, REPLAY},
    {"LOD / full resolution", REAL, FULL_RES},
    {"LOD / clear + sky", REAL, SKY},
};

// the frame tables and their ratios
void print_frames(const std::vector<PoseSet>& sets, const FrameTimes& t)
{
    printf("%-*s%*s%*s\n", LABEL_W, "", VALUE_W, sets[0].name, VALUE_W, sets[1].name);
    printf("ms per frame (median)\n");
    for (int k = 0; k < KIND_COUNT; k++)
        print_row(std::string("  ") + KINDS[k].name, "%.2f", t.ms[k]);
    printf("frames per second\n");
    for (int k = 0; k < KIND_COUNT; k++) {
        std::vector<double> fps;
        for (double ms : t.ms[k])
            fps.push_back(1e3 / ms);
        print_row(std::string("  ") + KINDS[k].name, "%.1f", fps);
    }
    printf("main thread's CPU per frame, ms (median)\n");
    for (int k = 0; k < KIND_COUNT; k++)
        print_row(std::string("  ") + KINDS[k].name, "%.2f", t.cpu_ms[k]);
    printf("ratios of frame times\n");
    for (const Ratio& q : RATIOS) {
        std::vector<double> ratio;
        for (size_t s = 0; s < sets.size(); s++)
            ratio.push_back(t.ms[q.over][s] / t.ms[q.under][s]);
        print_row(std::string("  ") + q.name, "%.2f", ratio);
    }
}

// the pipeline's CPU, step by step, per set
void print_steps(const std::vector<PoseSet>& sets, const std::vector<StepTimes>& times)
{
    std::vector<double> row;
    auto figure = [&](auto of) {
        row.clear();
        for (const StepTimes& t : times)
            row.push_back(of(t));
        return row;
    };
    printf("\n%-*s%*s%*s\n", LABEL_W, "CPU of this thread, us per frame (median)", VALUE_W, sets[0].name, VALUE_W,
           sets[1].name);
    print_row("LOD pipeline (update_lod)", "%.0f", figure([](const StepTimes& t) { return t.pipeline; }));
    for (int i = 0; i < STEP_COUNT; i++)
        print_row(std::string("  ") + STEPS[i].name, "%.0f",
                  figure([i](const StepTimes& t) { return t.step[i]; }));
    print_row("terrain pass with its GL calls (draw_terrain)", "%.0f",
              figure([](const StepTimes& t) { return t.terrain; }));
}

}  // namespace

// open the window, record the frames, measure, print the report
int main(int argc, char** argv)
{
    int rounds = DEFAULT_ROUNDS;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && dir.empty())
            dir = tool::absolute_path(a);
        else {
            fprintf(stderr, "usage: frame_rate [--rounds N] [data-dir]\n");
            return 2;
        }
    }
    dir = tool::open_program_window(&argc, argv, "frame_rate", dir);
    if (dir.empty())
        return 1;

    std::vector<PoseSet> sets = pose_sets();
    record_frames(sets);
    print_machine(sets, rounds, dir);
    print_replay_check(sets);
    print_frames(sets, measure_rounds(sets, rounds));
    std::vector<StepTimes> steps;
    for (const PoseSet& set : sets)
        steps.push_back(step_times(set));
    print_steps(sets, steps);
    release_textures();
    return 0;
}
