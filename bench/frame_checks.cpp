// SPDX-License-Identifier: MIT
// frame_checks.cpp -- the real frames recorded, their replay checked against them, and GL's own triangle and pixel counts.
#include "bench/frame_checks.h"

#include "app/window.h"
#include "render/scene.h"
#include "terrain/lod.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

namespace frame_rate {

namespace {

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

}  // namespace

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

}  // namespace frame_rate
