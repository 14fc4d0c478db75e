// SPDX-License-Identifier: MIT
// path.cpp -- the orbit, the keyframe spline at a steady speed, the track flown along.
#include "film/path.h"

#include "app/ground.h"
#include "math/vecmath.h"
#include "terrain/terrain.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

FilmPath film_path = {PATH_ORBIT, 0, 0.0f};
PathKey path_points[MAX_PATH_POINTS];

namespace {

// one sample of the spline's arc table: where on it, and the length up to there
struct ArcSample {
    int segment;
    float t;
    float length;
};

ArcSample arc_table[MAX_ARC_SAMPLES];
int arc_count = 0;
float unwrapped_yaw[MAX_PATH_POINTS];  // each key's yaw within 180 degrees of the one before
float orbit_rise = 0.0f;               // how far the terrain's top stands over WORLD_HEIGHT

// the text of line as numbers; false when it holds anything else
bool read_numbers(const std::string& line, float* out, int wanted, int* found)
{
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word;
    *found = 0;
    while (in >> word) {
        char* end = nullptr;
        float v = strtof(word.c_str(), &end);
        if (*end != '\0' || !std::isfinite(v))
            return false;
        if (*found < wanted)
            out[*found] = v;
        ++*found;
    }
    return true;
}

// every line of text with `wanted` numbers into path_points; "" or the fault with its line
std::string read_points(const std::string& text, const std::string& name, int wanted, const char* form)
{
    std::istringstream in(text);
    std::string line;
    int number = 0, count = 0;
    while (std::getline(in, line)) {
        number++;
        float v[4] = {0, 0, 0, 0};
        int found = 0;
        bool numeric = read_numbers(line, v, wanted, &found);
        if (numeric && found == 0)
            continue;  // blank or a comment
        if (!numeric || found != wanted)
            return name + ":" + std::to_string(number) + ": expected " + form + ", not \"" + line + "\"";
        if (count == MAX_PATH_POINTS)
            return name + ":" + std::to_string(number) + ": more than " + std::to_string(MAX_PATH_POINTS) + " points";
        if (wanted == 4 && (v[3] < -90.0f || v[3] > 90.0f))
            return name + ":" + std::to_string(number) + ": pitch " + std::to_string(v[3]) + " is outside -90 .. 90";
        path_points[count++] = {v[0], v[1], v[2], v[3]};
    }
    film_path.count = count;
    return count == 0 ? name + ": no points" : "";
}

// key i as a point of the spline: x, z, unwrapped yaw, pitch; beyond the ends
// the first and last legs continue straight, so the end keys need no twin
PathKey spline_key(int i)
{
    const int n = film_path.count;
    if (i < 0 || i >= n) {
        const int end = i < 0 ? 0 : n - 1, inner = i < 0 ? (n > 1 ? 1 : 0) : (n > 1 ? n - 2 : 0);
        const PathKey e = spline_key(end), m = spline_key(inner);
        return {2 * e.x - m.x, 2 * e.z - m.z, 2 * e.yaw - m.yaw, 2 * e.pitch - m.pitch};
    }
    return {path_points[i].x, path_points[i].z, unwrapped_yaw[i], path_points[i].pitch};
}

// a + (b - a) * f for every field
PathKey mix(const PathKey& a, const PathKey& b, float f)
{
    return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.yaw + (b.yaw - a.yaw) * f, a.pitch + (b.pitch - a.pitch) * f};
}

// the knot step between two keys: the square root of their distance
// (centripetal: no loops, no overshoot between unevenly spaced keys)
float knot_step(const PathKey& a, const PathKey& b) { return fmaxf(sqrtf(hypotf(b.x - a.x, b.z - a.z)), 1e-3f); }

// the keys' spline at (segment, t), t in [0, 1] from key segment to the next
// (Catmull-Rom, centripetal, evaluated by Barry and Goldman's pyramid)
PathKey spline_at(int segment, float t)
{
    const PathKey p0 = spline_key(segment - 1), p1 = spline_key(segment), p2 = spline_key(segment + 1), p3 = spline_key(segment + 2);
    const float t0 = 0.0f, t1 = t0 + knot_step(p0, p1), t2 = t1 + knot_step(p1, p2), t3 = t2 + knot_step(p2, p3);
    const float u = t1 + (t2 - t1) * t;
    const PathKey a1 = mix(p0, p1, (u - t0) / (t1 - t0)), a2 = mix(p1, p2, (u - t1) / (t2 - t1)), a3 = mix(p2, p3, (u - t2) / (t3 - t2));
    const PathKey b1 = mix(a1, a2, (u - t0) / (t2 - t0)), b2 = mix(a2, a3, (u - t1) / (t3 - t1));
    return mix(b1, b2, (u - t1) / (t2 - t1));
}

// the arc table of the keys' spline and each key's yaw unwrapped
void measure_spline()
{
    const int n = film_path.count;
    unwrapped_yaw[0] = path_points[0].yaw;
    for (int i = 1; i < n; i++)  // the shortest turn from one key's heading to the next
        unwrapped_yaw[i] = unwrapped_yaw[i - 1] + remainderf(path_points[i].yaw - unwrapped_yaw[i - 1], 360.0f);
    arc_count = 0;
    float length = 0.0f;
    PathKey last = path_points[0];
    for (int segment = 0; segment + 1 < n; segment++)
        for (int j = 0; j < ARC_SAMPLES_PER_KEY; j++) {
            const float t = (float)j / ARC_SAMPLES_PER_KEY;
            const PathKey p = spline_at(segment, t);
            length += hypotf(p.x - last.x, p.z - last.z);
            arc_table[arc_count++] = {segment, t, length};
            last = p;
        }
    const PathKey end = path_points[n - 1];
    length += hypotf(end.x - last.x, end.z - last.z);
    arc_table[arc_count++] = {n > 1 ? n - 2 : 0, n > 1 ? 1.0f : 0.0f, length};
    film_path.length = length;
}

// the angle in [-180, 180]
float wrap_degrees(float a)
{
    a = remainderf(a, 360.0f);
    return a < -180.0f ? a + 360.0f : a;
}

// the camera at fraction u (0 .. 1) of the keys' spline, by arc length
PathKey spline_at_fraction(float u)
{
    if (film_path.length <= 1e-4f) {  // keys that stand still: by key instead
        const float k = u * (film_path.count - 1);
        const int segment = k >= film_path.count - 1 ? film_path.count - 2 : (int)k;
        return spline_at(segment, k - segment);
    }
    const float s = u * film_path.length;
    int lo = 0, hi = arc_count - 1;
    while (hi - lo > 1) {  // the last sample at or before s
        const int mid = (lo + hi) / 2;
        (arc_table[mid].length <= s ? lo : hi) = mid;
    }
    const ArcSample &a = arc_table[lo], &b = arc_table[hi];
    const float span = b.length - a.length;
    const float f = span > 0.0f ? (s - a.length) / span : 0.0f;
    const float t_end = b.segment == a.segment ? b.t : 1.0f;
    return spline_at(a.segment, a.t + (t_end - a.t) * f);
}

// the camera of one key or spline point: the eye at flight's height over the ground
Camera camera_on_ground(PathKey k)
{
    return {k.x, ground_height(k.x, 0.0f, k.z), k.z, k.pitch, wrap_degrees(k.yaw), 0.0f};
}

// the keyframe path's camera at a frame: the first and last frames exactly at the first and last keys
Camera keys_camera(int frame, int frames)
{
    const int n = film_path.count;
    if (frame <= 0 || n == 1)
        return camera_on_ground(path_points[0]);
    if (frame >= frames - 1)
        return camera_on_ground(path_points[n - 1]);
    return camera_on_ground(spline_at_fraction((float)frame / (float)(frames - 1)));
}

// the orbit's camera: once round the middle over the frames, from the side the program starts on
Camera orbit_camera(int frame, int frames)
{
    const float middle = GRID_CELLS / 2.0f;
    const float angle = 360.0f * (float)frame / (float)frames;
    const float x = middle - ORBIT_RADIUS * sin_deg(angle), z = middle - ORBIT_RADIUS * cos_deg(angle);
    const float height = ORBIT_HEIGHT + orbit_rise;
    const float pitch = atan2_deg(ORBIT_LOOK_HEIGHT - height, ORBIT_RADIUS);
    return {x, height, z, pitch, wrap_degrees(yaw_toward(middle - x, middle - z)), 0.0f};
}

// the track's camera: at a steady speed along it, heading for a point a little ahead
Camera track_camera(int frame, int frames)
{
    const float s = frames > 1 ? film_path.length * (float)frame / (float)(frames - 1) : 0.0f;
    const PathKey here = track_point_at(s);
    PathKey ahead = track_point_at(s + TRACK_LOOK_AHEAD);
    if (s + TRACK_LOOK_AHEAD > film_path.length && film_path.count > 1) {
        // past the end: keep the last leg's heading
        const PathKey before = track_point_at(film_path.length - TRACK_LOOK_AHEAD);
        const PathKey end = track_point_at(film_path.length);
        ahead = {here.x + end.x - before.x, here.z + end.z - before.z, 0.0f, 0.0f};
    }
    const float dx = ahead.x - here.x, dz = ahead.z - here.z;
    const float yaw = dx == 0.0f && dz == 0.0f ? 0.0f : yaw_toward(dx, dz);
    return {here.x, ground_height(here.x, 0.0f, here.z) + TRACK_RISE, here.z, TRACK_PITCH, wrap_degrees(yaw), 0.0f};
}

}  // namespace

std::string parse_keyframes(const std::string& text, const std::string& name)
{
    film_path.kind = PATH_KEYS;
    std::string problem = read_points(text, name, 4, "x z yaw pitch (four numbers)");
    if (problem.empty() && film_path.count > MAX_SPLINE_KEYS)
        problem = name + ": more than " + std::to_string(MAX_SPLINE_KEYS) + " keys";
    if (problem.empty())
        measure_spline();
    return problem;
}

std::string parse_track(const std::string& text, const std::string& name)
{
    film_path.kind = PATH_TRACK;
    std::string problem = read_points(text, name, 2, "x z (two numbers)");
    if (!problem.empty())
        return problem;
    float length = 0.0f;
    for (int i = 0; i < film_path.count; i++) {  // yaw holds the length up to each point
        if (i > 0)
            length += hypotf(path_points[i].x - path_points[i - 1].x, path_points[i].z - path_points[i - 1].z);
        path_points[i].yaw = length;
    }
    film_path.length = length;
    return "";
}

void use_orbit() { film_path = {PATH_ORBIT, 0, 0.0f}; }

void fit_orbit_to_terrain()
{
    float top = 0.0f;
    for (int row = 0; row < GRID_VERTS; row++)
        for (int col = 0; col < GRID_VERTS; col++)
            top = fmaxf(top, world_height(row, col));
    orbit_rise = fmaxf(0.0f, top - (float)WORLD_HEIGHT);
}

Camera path_camera(int frame, int frames)
{
    switch (film_path.kind) {
    case PATH_KEYS:
        return keys_camera(frame, frames);
    case PATH_TRACK:
        return track_camera(frame, frames);
    default:
        return orbit_camera(frame, frames);
    }
}

float yaw_toward(float dx, float dz) { return atan2_deg(dx, dz); }

PathKey track_point_at(float s)
{
    const int n = film_path.count;
    if (s <= 0.0f || n == 1)
        return {path_points[0].x, path_points[0].z, 0.0f, 0.0f};
    int lo = 0, hi = n - 1;
    if (s >= path_points[hi].yaw)
        return {path_points[hi].x, path_points[hi].z, 0.0f, 0.0f};
    while (hi - lo > 1) {  // the leg that holds s
        const int mid = (lo + hi) / 2;
        (path_points[mid].yaw <= s ? lo : hi) = mid;
    }
    const PathKey &a = path_points[lo], &b = path_points[hi];
    const float f = b.yaw > a.yaw ? (s - a.yaw) / (b.yaw - a.yaw) : 0.0f;
    return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, 0.0f, 0.0f};
}
