// SPDX-License-Identifier: MIT
// path.h -- the camera's paths for films and playback: an orbit, keyframes, a track.
//
// Owns the path's tables.  A path is read once (keys from a file, points
// from track.txt) and then asked for the camera at any of its frames; the
// tables are fixed and nothing is allocated per frame.
#pragma once

#include "common/folder_files.h"
#include "common/shared.h"

#include <string>

constexpr int MAX_PATH_POINTS = 65536;  // keys of a keyframe file, points of a track
constexpr int ARC_SAMPLES_PER_KEY = 32;  // the spline's length is measured this finely
constexpr int MAX_SPLINE_KEYS = 2048;    // so that a spline's arc table fits
constexpr int MAX_ARC_SAMPLES = MAX_PATH_POINTS + 1;

constexpr float ORBIT_RADIUS = 180.0f;  // round the terrain's middle, in grid units
constexpr float ORBIT_HEIGHT = 80.0f;   // eye height of the orbit, world units
constexpr float ORBIT_LOOK_HEIGHT = 2.0f;  // the orbit looks at the middle this high
constexpr float TRACK_RISE = 3.0f;         // a track is flown this much higher than flight's 5.5
constexpr float TRACK_LOOK_AHEAD = 12.0f;  // a track's heading looks this far ahead along it
constexpr float TRACK_PITCH = -10.0f;      // and a little down, degrees

enum PathKind { PATH_ORBIT, PATH_KEYS, PATH_TRACK };

// one key of a keyframe file, or one track point
struct PathKey {
    float x, z;        // grid frame: row, column
    float yaw, pitch;  // degrees, as the camera holds them; of a track point,
                       // yaw is the length along the track up to it, pitch 0
};

// the path in use: its kind and how many points the tables hold
struct FilmPath {
    PathKind kind;
    int count;
    float length;  // along the keys' spline or the track, grid units
};

extern FilmPath film_path;
extern PathKey path_points[MAX_PATH_POINTS];

// Reads keyframes "x z yaw pitch" (one a line, # comments) from text into
// the tables as the path in use; name is how messages call the text.
// Returns "" or what is wrong, naming the line ("keys.txt:3: ...").
std::string parse_keyframes(const std::string& text, const std::string& name);

// Reads track points "x z" (one a line, # comments) from text into the
// tables as the path in use; "" or what is wrong, naming the line.
// A text without points is wrong.
std::string parse_track(const std::string& text, const std::string& name);

// makes the orbit the path in use
void use_orbit();

// After the terrain is loaded: the orbit rises by as much as the highest
// vertex stands over the tallest byte height (a place drawn at its true
// scale, or stretched, may be taller), so it stays above every peak.
void fit_orbit_to_terrain();

// the camera at frame `frame` of `frames` (0 <= frame < frames) along the
// path in use; the eye height follows the terrain where the path says so
Camera path_camera(int frame, int frames);

// the yaw that looks along (dx, dz) in the grid frame, as view_direction reads yaw
float yaw_toward(float dx, float dz);

// the point at arc length s along the track (clamped to its ends)
PathKey track_point_at(float s);
