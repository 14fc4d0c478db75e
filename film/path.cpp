// SPDX-License-Identifier: MIT
// path.cpp -- the orbit, the keyframe spline at a steady speed, the track flown along.
#include "film/path.h"

#include "app/ground.h"
#include "math/vecmath.h"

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

// Catmull-Rom through a, b, c, d at t in [0, 1] from b to c
float catmull_rom(float a, float b, float c, float d, float t)
{
    float t2 = t * t, t3 = t2 * t;
    return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (3.0f * b - a - 3.0f * c + d) * t3);
}

// the keys' spline at (segment, t): x, z, yaw (unwrapped) and pitch
PathKey spline_at(int segment, float t)
{
    const int n = film_path.count;
    const int i0 = segment > 0 ? segment - 1 : 0, i1 = segment, i2 = segment + 1 < n ? segment + 1 : n - 1;
    const int i3 = segment + 2 < n ? segment + 2 : n - 1;
    const PathKey &a = path_points[i0], &b = path_points[i1], &c = path_points[i2], &d = path_points[i3];
    return {catmull_rom(a.x, b.x, c.x, d.x, t), catmull_rom(a.z, b.z, c.z, d.z, t),
            catmull_rom(unwrapped_yaw[i0], unwrapped_yaw[i1], unwrapped_yaw[i2], unwrapped_yaw[i3], t),
            catmull_rom(a.pitch, b.pitch, c.pitch, d.pitch, t)};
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
    const float pitch = atan2_deg(ORBIT_LOOK_HEIGHT - ORBIT_HEIGHT, ORBIT_RADIUS);
    return {x, ORBIT_HEIGHT, z, pitch, wrap_degrees(yaw_toward(middle - x, middle - z)), 0.0f};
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
