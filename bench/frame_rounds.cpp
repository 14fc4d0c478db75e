// SPDX-License-Identifier: MIT
// frame_rounds.cpp -- the poses, the kinds of frame and the rounds that measure each kind on each pose set.
#include "bench/frame_rounds.h"

#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "render/draw_node.h"
#include "render/scene.h"
#include "render/scene_internal.h"
#include "terrain/lod.h"

#include "common/opengl.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace frame_rate {

namespace {

constexpr int WARMUP_FRAMES = 10;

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

// minor page faults of the whole process so far (the renderer's threads too)
long minor_faults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

}  // namespace

// ---- poses -------------------------------------------------------------------------

// the camera's start in init_scene
Pose start_pose() { return {128.5f, 1.0f, 0.0f, 0.0f}; }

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

PoseSet pose_sets[SET_COUNT] = {
    {"start pose", {start_pose()}, START_FRAMES, {}},
    {"flight", flight_poses(), FLIGHT_FRAMES, {}},
};

// ---- clocks ------------------------------------------------------------------------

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

// monotonic wall clock in seconds
double wall_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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

namespace {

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

}  // namespace

// in the order of KindId
const FrameKind FRAME_KINDS[KIND_COUNT] = {
    {"LOD scene (display_frame)", real_frame},
    {"replay of its recorded GL calls", replay_frame},
    {"update_lod, then the replay", pipeline_replay_frame},
    {"full resolution, no LOD", full_res_frame},
    {"floor: clear + sky only", floor_frame},
};

// ---- frame measurements ---------------------------------------------------------------

namespace {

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

}  // namespace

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

}  // namespace frame_rate
