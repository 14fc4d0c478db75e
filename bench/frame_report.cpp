// SPDX-License-Identifier: MIT
// frame_report.cpp -- the report of a frame_rate run, printed from its collected figures only.
#include "bench/frame_report.h"

#include "common/bmp_layout.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace frame_rate {

namespace {

// quotients of frame times printed under them
struct Ratio {
    const char* name;
    // Both index the first dimension of Results. The printed figure is the ms of over divided by
    // the ms of under, so 1.00 means equal frame times.
    KindId over, under;
};
// Printed in this order by print_frames. With REAL at 12 ms and REPLAY at 10 ms the first row
// shows 1.20: the real frame takes a fifth longer than its GL calls alone.
constexpr Ratio RATIOS[] = {
    {"real / replay (distance to the floor of our calls)", REAL, REPLAY},
    {"update_lod + replay / replay (the pipeline's share)", PIPELINE_REPLAY, REPLAY},
    {"LOD / full resolution", REAL, FULL_RES},
    {"LOD / clear + sky", REAL, FLOOR},
};

// A frame row is 52 + 4 * 11 = 96 characters wide. Tables with one figure per set use 2 * VALUE_W,
// which puts each figure under that set's pair of columns. printf treats these as minimum widths,
// so longer text shifts the rest of its row.
constexpr int LABEL_W = 52, VALUE_W = 11;

// a row of one value per set and run (all cores, pinned), blank where missing
template <typename Value>
void value_row(const Report& rep, const char* label, const char* format, Value value)
{
    printf("%-*s", LABEL_W, label);
    // The set is the outer loop and the core count the inner one. The headings in print_frames
    // follow the same order, so change both together.
    for (int s = 0; s < SET_COUNT; s++)
        for (int pinned = 0; pinned < 2; pinned++) {
            // value gets the whole Results of one copy rather than a single Result, so a ratio can
            // read two kinds of frame from the same copy.
            double v = value(pinned ? rep.pinned_results : rep.all_results, s);
            // A child that dies while sending its medians leaves pinned_results partly filled.
            // measure_frames clears ran in that case, and the whole column is then blanked here.
            if (pinned && !rep.pinned.ran)
                v = NAN;
            // The figure becomes text first, so a number and a dash are padded alike. With no
            // samples, reduce yields NAN for all three figures, and NAN also carries through the
            // fps and ratio arithmetic to end as a dash.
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
    // The report holds pipeline times for this copy only, so each set gets one double-width column
    // instead of a pair.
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
    // Three outcomes: the child stayed alive to its last line, it was asked for but failed to
    // start or was lost in some round, or no pinned cores were asked for.
    if (rep.pinned.ran)
        printf("pinned       %d cores (%s), LP_NUM_THREADS %s, %s\n", rep.pinned.cores,
               rep.pinned.core_list.c_str(), rep.pinned.lp_threads.c_str(), rep.pinned.renderer.c_str());
    else if (o.pinned_cores > 0)
        printf("pinned       the pinned copy did not run to the end: no pinned figures\n");
    else
        printf("pinned       not run (--pinned 0)\n");
    // The shift turns bytes back into MiB: 32 << 20 prints as 32.
    if (o.mallopt)
        printf("malloc       --mallopt: M_MMAP_THRESHOLD %d MiB, M_TRIM_THRESHOLD %d%s\n",
               MALLOPT_MMAP_THRESHOLD >> 20, MALLOPT_TRIM_THRESHOLD, o.mallopt_ok ? "" : " (refused by malloc)");
    else
        printf("malloc       default (--mallopt keeps freed memory mapped)\n");
    printf("data         %s\n", o.data_dir.c_str());
    // The frame counts come from the constants, but the radius and the step are plain text that
    // must follow flight_poses. They agree now: 2 * pi * 76 / 240 is about 1.99 units a frame.
    printf("frames       %d at the start pose, %d along the flight (a circle of radius 76 round the middle, "
           "2 units a frame),\n             every measurement in turn, %d round(s)%s\n\n",
           START_FRAMES, FLIGHT_FRAMES, o.rounds,
           rep.pinned.ran ? ", here and in the pinned copy alternately" : "");
}

// a heading, then a row per kind of frame of one figure of its result
void kind_rows(const Report& rep, const char* heading, const char* format, double (*figure)(const Result&))
{
    printf("%s\n", heading);
    // The row index is a KindId, so FRAME_KINDS has to stay in that order for names and figures to
    // match. The temporary label string lives until value_row returns, which keeps its c_str()
    // valid.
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
    // Derived from the median time, not measured separately: 16 ms gives 62.5.
    kind_rows(rep, "frames per second", "%.1f", [](const Result& r) { return 1e3 / r.ms; });
    printf("ratios of frame times\n");
    // Each ratio divides two medians of the same copy and set; it is not a median of per-round
    // ratios.
    for (const Ratio& q : RATIOS)
        value_row(rep, (std::string("  ") + q.name).c_str(), "%.2f",
                  [q](const Results& r, int s) { return r[q.over][s].ms / r[q.under][s].ms; });
    // Faults are counted for the whole process, renderer threads included, while the CPU row below
    // covers the measuring thread alone.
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
    // The shift rounds down to whole KiB: 2047 bytes print as 1.
    printf("  glGetError after replaying every recording: %s (0x%04x); recordings %zu KiB, "
           "flight %zu calls, %zu vertices\n",
           c.error == GL_NO_ERROR ? "GL_NO_ERROR" : "ERROR", c.error, c.bytes >> 10, c.flight_calls,
           c.flight_vertices);
    // The pinned verdict is the replay_ok line the child sends before its first round. It is left
    // out when the pinned copy did not finish.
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
    // The start set holds a single pose, so its max serves as its figure; the flight has many
    // poses and shows their mean.
    printf("\n%-*s%*u%*.0f\n", LABEL_W, "terrain triangles per frame, LOD (flight: mean)", 2 * VALUE_W,
           t.lod[AT_START].max, 2 * VALUE_W, t.lod[FLIGHT].mean);
    // Joined into one string so that the range can be right-aligned as a single cell.
    std::string range = std::to_string(t.lod[FLIGHT].min) + " - " + std::to_string(t.lod[FLIGHT].max);
    printf("%-*s%*s%*s\n", LABEL_W, "  lowest - highest", 2 * VALUE_W, "", 2 * VALUE_W, range.c_str());
    // Computed as two triangles per grid cell, not counted by GL, hence the same in both columns.
    printf("%-*s%*d%*d\n", LABEL_W, "terrain triangles, full resolution", 2 * VALUE_W, FULL_RES_TRIANGLES,
           2 * VALUE_W, FULL_RES_TRIANGLES);
    // One character less than the column leaves room for the percent sign. Starting with 100.0
    // makes the division floating point: 32768 of 131072 triangles gives 25.0%.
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


}  // namespace

// the whole report, from the collected results only
void print_report(const Report& rep)
{
    print_machine(rep);
    print_frames(rep);
    print_replay_check(rep.check, rep.pinned);
    print_pipeline(rep);
    print_prep(rep.prep);
    // print_pipeline's early return leaves only that function, so the availability of the counts
    // is tested again here.
    if (rep.counts.available)
        printf("\ntriangles counted with GL_PRIMITIVES_GENERATED round the terrain pass alone "
               "(full-resolution check: %u);\nterrain pixels drawn at the start pose: LOD %u, "
               "full resolution %u\n",
               rep.counts.full_res, rep.counts.lod_pixels, rep.counts.full_pixels);
}
}  // namespace frame_rate
