// frame_rate.cpp -- frame rate of the real scene on the real GL, against full resolution and the bare sky.
//
// Run it on a display, e.g. under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/frame_rate [data-dir]
// Without a data dir the sample bitmaps are written into a temporary one.
// Everything is measured in one 640 x 480 window with the program's own
// GL state (init_scene, reshape_window), at the start pose and along a
// fixed scripted flight, and printed as one table.
#include "app/camera.h"
#include "app/ground.h"
#include "app/window.h"
#include "common/shared.h"
#include "render/draw_node.h"
#include "render/refine.h"
#include "render/scene.h"
#include "render/visibility.h"
#include "terrain/bitmap.h"
#include "terrain/terrain.h"
#include "terrain/lighting.h"
#include "terrain/lod.h"
#include "terrain/shore.h"
#include "tools/sample_terrain.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WINDOW_W = 640, WINDOW_H = 480;
constexpr int WARMUP_FRAMES = 10;
constexpr int MEASUREMENT_REPEATS = 5;  // rounds of every frame measurement
constexpr int START_FRAMES = 120;   // frames of the start-pose measurement
constexpr int FLIGHT_FRAMES = 240;  // one flight pose per frame
constexpr int PIPELINE_RUNS = 200;  // CPU samples of the pipeline at the start pose
constexpr int FLIGHT_PIPELINE_RUNS = 3;  // ... per flight pose
constexpr int PREP_RUNS = 30;            // samples of the start-up preparation
constexpr int FULL_RES_TRIANGLES = GRID_CELLS * GRID_CELLS * 2;  // 131,072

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

void place_camera(const Pose& p)
{
    camera.x = p.x;
    camera.z = p.z;
    camera.yaw = p.yaw;
    camera.pitch = p.pitch;
    camera.roll = 0.0f;
    camera.y = ground_height(camera.x, camera.y, camera.z);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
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

double wall_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- the three kinds of frame ------------------------------------------------

// the program's own frame (it swaps itself)
void lod_frame() { display_frame(); }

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

// the scene's frame with the level of detail replaced by the full grid:
// same sky, fog, texture, colour and water
void full_res_frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
    draw_sky_dome();
    glEnable(GL_FOG);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textures[TEX_TERRAIN]);
    draw_full_res_terrain();
    glDisable(GL_FOG);
    draw_water_pass();
    glutSwapBuffers();
}

// the floor of a frame: clear, view, sky, swap
void sky_frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
    draw_sky_dome();
    glutSwapBuffers();
}

// seconds per frame over the poses (one pose per frame, cycling), with
// glFinish before the clock stops so the renderer's work is counted
double one_measurement(const std::function<void()>& frame, const std::vector<Pose>& poses,
                       int frames)
{
    for (int k = 0; k < WARMUP_FRAMES; k++) {
        place_camera(poses[k % poses.size()]);
        frame();
    }
    glFinish();
    double t0 = wall_s();
    for (int k = 0; k < frames; k++) {
        place_camera(poses[k % poses.size()]);
        frame();
    }
    glFinish();
    return (wall_s() - t0) / frames;
}

// Seconds per frame of the six measurements (three kinds of frame, start
// pose and flight), each the median of several rounds; the rounds take
// every measurement in turn, so a busy spell of a shared machine falls on
// all of them alike rather than on one.
struct FrameTimes {
    double lod_start, full_start, sky_start, lod_flight, full_flight, sky_flight;
};

FrameTimes frame_times(const std::vector<Pose>& start, const std::vector<Pose>& flight)
{
    std::vector<double> t[6];
    for (int k = 0; k < MEASUREMENT_REPEATS; k++) {
        t[0].push_back(one_measurement(lod_frame, start, START_FRAMES));
        t[1].push_back(one_measurement(full_res_frame, start, START_FRAMES));
        t[2].push_back(one_measurement(sky_frame, start, START_FRAMES));
        t[3].push_back(one_measurement(lod_frame, flight, FLIGHT_FRAMES));
        t[4].push_back(one_measurement(full_res_frame, flight, FLIGHT_FRAMES));
        t[5].push_back(one_measurement(sky_frame, flight, FLIGHT_FRAMES));
    }
    return {median(t[0]), median(t[1]), median(t[2]), median(t[3]), median(t[4]), median(t[5])};
}

// ---- triangle counts -----------------------------------------------------------

PFNGLGENQUERIESPROC gen_queries;
PFNGLBEGINQUERYPROC begin_query;
PFNGLENDQUERYPROC end_query;
PFNGLGETQUERYOBJECTUIVPROC get_query_uiv;
PFNGLDELETEQUERIESPROC delete_queries;

// GL_PRIMITIVES_GENERATED needs GL 3.0; resolve the entry points at run time
bool have_primitive_query()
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

// what query target (primitives, samples) counts while draw runs
unsigned query_count(GLenum target, const std::function<void()>& draw)
{
    GLuint q = 0;
    gen_queries(1, &q);
    begin_query(target, q);
    draw();
    end_query(target);
    GLuint n = 0;
    get_query_uiv(q, GL_QUERY_RESULT, &n);
    delete_queries(1, &q);
    return n;
}

// the frame's pipeline, then only the terrain pass of render_scene
void draw_lod_terrain_only()
{
    update_view_offsets();
    mark_visible_nodes();
    refine_pyramid();
    int n = lod_nodes_per_side(LOD_ROOT_LEVEL);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            if (lod_node(LOD_ROOT_LEVEL, i, j).flags & NODE_VISIBLE)
                draw_node(lod_node(LOD_ROOT_LEVEL, i, j));
}

struct Counts {
    unsigned min = 0, max = 0;
    double mean = 0.0;
};

// terrain triangles of the LOD scene over the poses
Counts lod_triangles(const std::vector<Pose>& poses)
{
    Counts c;
    c.min = ~0u;
    double sum = 0.0;
    for (const Pose& p : poses) {
        place_camera(p);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
        unsigned n = query_count(GL_PRIMITIVES_GENERATED, draw_lod_terrain_only);
        c.min = std::min(c.min, n);
        c.max = std::max(c.max, n);
        sum += n;
    }
    c.mean = sum / poses.size();
    return c;
}

// fragments that pass the depth test when the terrain pass alone is drawn
// into a cleared frame with the scene's state: both terrains must cover
// about the same pixels, or one of them is wound the wrong way
unsigned terrain_samples(void (*draw)())
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    apply_view_transform(camera.x, camera.y, camera.z, camera.yaw, camera.pitch);
    glEnable(GL_FOG);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textures[TEX_TERRAIN]);
    unsigned n = query_count(GL_SAMPLES_PASSED, draw);
    glDisable(GL_FOG);
    return n;
}

// ---- CPU time of the level-of-detail pipeline ----------------------------------

struct PipelineTimes {
    double offsets = 0, visible = 0, refine = 0, total = 0;  // medians, microseconds
};

PipelineTimes pipeline_times(const std::vector<Pose>& poses, int runs_per_pose)
{
    std::vector<double> a, b, c, t;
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
    return {median(a), median(b), median(c), median(t)};
}

// ---- start-up preparation ------------------------------------------------------

// the height field as load_terrain reads it, before conditioning
std::vector<unsigned char> raw_heights(const char* file_name)
{
    std::vector<unsigned char> h(GRID_VERTS * GRID_VERTS, 255);
    FILE* f = fopen(file_name, "rb");
    if (!f)
        return h;
    fseek(f, BMP_HEADER_BYTES, SEEK_SET);
    for (int i = 0; i < GRID_VERTS; i++) {
        for (int n = 0; n < GRID_VERTS; n++) {
            int b = fgetc(f);
            fgetc(f);
            fgetc(f);
            h[n * GRID_VERTS + i] = (unsigned char)b;
        }
        fgetc(f);
    }
    fclose(f);
    return h;
}

struct PrepTimes {
    double shore = 0, colors = 0, lighting = 0, bake = 0, pyramid = 0, whole = 0;  // medians, us
};

// each preparation step on its own, from the raw heights, in load_terrain's
// order (so every run leaves the same state), then load_terrain as a whole
// with its file reading and texture upload
PrepTimes prep_times()
{
    std::vector<unsigned char> raw = raw_heights("heightmap.bmp");
    std::vector<double> s, c, l, b, p, w;
    for (int k = 0; k < PREP_RUNS; k++) {
        std::memcpy(height_map, raw.data(), raw.size());
        double t0 = thread_cpu_us();
        condition_shore();
        double t1 = thread_cpu_us();
        for (int row = 0; row < GRID_VERTS; row++)
            for (int col = 0; col < GRID_VERTS; col++)
                vertex_colors[row * GRID_VERTS + col] =
                    height_color(height_map[row * GRID_VERTS + col]);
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
        load_terrain("heightmap.bmp");
        glFinish();
        w.push_back((wall_s() - t0) * 1e6);
    }
    return {median(s), median(c), median(l), median(b), median(p), median(w)};
}

// ---- machine -------------------------------------------------------------------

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

void no_display() {}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        char tmpl[] = "/tmp/orvanel_frame_rate_XXXXXX";
        if (!mkdtemp(tmpl) || !sample::write_sample_files(tmpl)) {
            fprintf(stderr, "frame_rate: cannot write the sample data\n");
            return 1;
        }
        dir = tmpl;
    }

    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WINDOW_W, WINDOW_H);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("Orvanel frame rate");
    glutDisplayFunc(no_display);
    glutReshapeFunc(reshape_window);
    for (int k = 0; k < 20; k++)  // let the window map and settle
        glutMainLoopEvent();

    if (chdir(dir.c_str()) != 0) {
        fprintf(stderr, "frame_rate: cannot enter %s\n", dir.c_str());
        return 1;
    }
    init_scene();
    reshape_window(WINDOW_W, WINDOW_H);

    const char* lp_threads = getenv("LP_NUM_THREADS");
    printf("Orvanel frame rate\n\n");
    printf("CPU          %s, %u logical cores\n", cpu_model().c_str(),
           std::thread::hardware_concurrency());
    printf("GL_RENDERER  %s\n", (const char*)glGetString(GL_RENDERER));
    printf("GL_VERSION   %s%s%s\n", (const char*)glGetString(GL_VERSION),
           lp_threads ? ", LP_NUM_THREADS=" : "", lp_threads ? lp_threads : "");
    printf("data         %s\n", dir.c_str());
    printf("window       %d x %d; %d frames at the start pose, %d along the flight "
           "(a circle of radius 76 round the middle, 2 units a frame); frame rates are "
           "medians of %d rounds\n\n",
           WINDOW_W, WINDOW_H, START_FRAMES, FLIGHT_FRAMES, MEASUREMENT_REPEATS);
    fflush(stdout);

    const std::vector<Pose> start = {start_pose()};
    const std::vector<Pose> flight = flight_poses();

    PrepTimes prep = prep_times();

    FrameTimes ft = frame_times(start, flight);
    double lod_s = ft.lod_start, full_s = ft.full_start, sky_s = ft.sky_start;
    double lod_f = ft.lod_flight, full_f = ft.full_flight, sky_f = ft.sky_flight;

    PipelineTimes pipe_s = pipeline_times(start, PIPELINE_RUNS);
    PipelineTimes pipe_f = pipeline_times(flight, FLIGHT_PIPELINE_RUNS);

    bool query = have_primitive_query();
    Counts tri_s, tri_f;
    unsigned full_check = 0, lod_pixels = 0, full_pixels = 0;
    if (query) {
        tri_s = lod_triangles(start);
        tri_f = lod_triangles(flight);
        full_check = query_count(GL_PRIMITIVES_GENERATED, draw_full_res_terrain);
        place_camera(start_pose());
        lod_pixels = terrain_samples(draw_lod_terrain_only);
        full_pixels = terrain_samples(draw_full_res_terrain);
    }

    printf("%-44s %14s %14s\n", "", "start pose", "flight");
    auto row_fps = [](const char* name, double a, double b) {
        printf("%-44s %14.1f %14.1f\n", name, 1.0 / a, 1.0 / b);
    };
    auto row_ms = [](const char* name, double a, double b) {
        printf("%-44s %14.2f %14.2f\n", name, a * 1e3, b * 1e3);
    };
    row_fps("LOD scene (display_frame), fps", lod_s, lod_f);
    row_ms("  ms per frame", lod_s, lod_f);
    row_fps("full resolution, no LOD, fps", full_s, full_f);
    row_ms("  ms per frame", full_s, full_f);
    row_fps("floor: clear + sky only, fps", sky_s, sky_f);
    row_ms("  ms per frame", sky_s, sky_f);
    printf("%-44s %14.2f %14.2f\n", "LOD time / full-resolution time", lod_s / full_s,
           lod_f / full_f);
    printf("%-44s %14.2f %14.2f\n", "LOD time / floor time", lod_s / sky_s, lod_f / sky_f);
    if (query) {
        printf("%-44s %14u %14.0f\n", "terrain triangles per frame, LOD (mean)", tri_s.max,
               tri_f.mean);
        std::string range = std::to_string(tri_f.min) + " - " + std::to_string(tri_f.max);
        printf("%-44s %14s %14s\n", "  lowest - highest", "", range.c_str());
        printf("%-44s %14d %14d\n", "terrain triangles, full resolution", FULL_RES_TRIANGLES,
               FULL_RES_TRIANGLES);
        printf("%-44s %13.1f%% %13.1f%%\n", "  LOD share of full resolution",
               100.0 * tri_s.max / FULL_RES_TRIANGLES, 100.0 * tri_f.mean / FULL_RES_TRIANGLES);
    } else {
        printf("terrain triangles: GL_PRIMITIVES_GENERATED is not available on this GL\n");
    }
    printf("%-44s %14.0f %14.0f\n", "LOD pipeline CPU per frame, median us", pipe_s.total,
           pipe_f.total);
    printf("%-44s %14.0f %14.0f\n", "  update_view_offsets", pipe_s.offsets, pipe_f.offsets);
    printf("%-44s %14.0f %14.0f\n", "  mark_visible_nodes", pipe_s.visible, pipe_f.visible);
    printf("%-44s %14.0f %14.0f\n", "  refine_pyramid", pipe_s.refine, pipe_f.refine);

    printf("\nstart-up preparation, median of %d runs, us\n", PREP_RUNS);
    printf("%-44s %14.0f\n", "  condition_shore (CPU)", prep.shore);
    printf("%-44s %14.0f\n", "  height_color, every vertex (CPU)", prep.colors);
    printf("%-44s %14.0f\n", "  compute_lighting (CPU)", prep.lighting);
    printf("%-44s %14.0f\n", "  bake_color_texture with upload (wall)", prep.bake);
    printf("%-44s %14.0f\n", "  build_lod_pyramid (CPU)", prep.pyramid);
    printf("%-44s %14.0f\n", "  load_terrain as a whole, real GL (wall)", prep.whole);

    if (query)
        printf("\ntriangles counted with GL_PRIMITIVES_GENERATED queries round the terrain "
               "pass alone (full-resolution check: %u);\n"
               "terrain pixels drawn at the start pose: LOD %u, full resolution %u\n",
               full_check, lod_pixels, full_pixels);
    release_textures();
    return 0;
}
