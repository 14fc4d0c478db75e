// SPDX-License-Identifier: MIT
// frame_checks.h -- the real frames recorded, their replay checked against them, and GL's own triangle and pixel counts.
#pragma once

#include "bench/frame_rounds.h"

#include "common/opengl.h"

#include <cstddef>

namespace frame_rate {

// primitives generated and samples passed while draw runs
struct QueryCounts {
    unsigned primitives = 0, samples = 0;
};

// the lowest, highest and mean of a count over poses
struct Counts {
    unsigned min = 0, max = 0;
    double mean = 0.0;
};

// the triangles and pixels of both terrains
struct TerrainCounts {
    bool available = false;
    Counts lod[SET_COUNT];
    unsigned full_res = 0;                  // triangles of the full grid, as a check
    unsigned lod_pixels = 0, full_pixels = 0;  // at the start pose
};

// the triangle and pixel counts of both terrains, when GL can count
TerrainCounts terrain_counts();

// the real frame once per pose of every set, recorded
void record_frames();

// what the replay of the recordings showed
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
ReplayCheck check_replay();

}  // namespace frame_rate
