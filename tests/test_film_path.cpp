// SPDX-License-Identifier: MIT
// test_film_path.cpp -- the film's paths: keys followed at a steady speed, the orbit, the track flown, bad files.
#include "app/camera.h"
#include "app/ground.h"
#include "film/path.h"
#include "terrain/lighting.h"
#include "terrain/terrain.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each test starts from the same land. Heights run from 0 to 199, so they fit a byte, and they
// wrap abruptly: row 10, column 20 gives 130, while row 28, column 2 gives 202 % 200 = 2.
class FilmPathTest : public ::testing::Test {
protected:
    // a hilly field, so that ground following shows
    void SetUp() override
    {
        // The reset comes first, since it would otherwise undo the heights filled in next.
        support::reset_program_state();
        support::fill_heights([](int row, int col) { return (uint8_t)((row * 7 + col * 3) % 200); });
        compute_lighting();
    }
};

// horizontal distance from the camera to the polyline through points
float distance_to_polyline(const Camera& c, const std::vector<PathKey>& points)
{
    // This start value is also what comes back for fewer than two points, so such a list fails a
    // closeness check instead of passing it.
    float best = 1e30f;
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // list.
    for (size_t i = 0; i + 1 < points.size(); i++) {
        const float ax = points[i].x, az = points[i].z, bx = points[i + 1].x, bz = points[i + 1].z;
        const float len2 = (bx - ax) * (bx - ax) + (bz - az) * (bz - az);
        // t is how far along the leg the camera's foot point lies. For the leg (30,30) to (30,90)
        // and a camera at (32,60) it is 30 * 60 / 3600 = 0.5, so the nearest point is (30,60), 2
        // units away. Two equal points would divide by zero, hence the test on len2.
        float t = len2 > 0 ? ((c.x - ax) * (bx - ax) + (c.z - az) * (bz - az)) / len2 : 0.0f;
        // Beyond either end the nearest point is the end itself, not a point on the leg's
        // extension.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::fmin(best, std::hypot(c.x - (ax + t * (bx - ax)), c.z - (az + t * (bz - az))));
    }
    return best;
}

TEST(FilmYaw, LooksTheWayTheCameraLooks)
{
    // yaw_toward must agree with view_direction for every heading, or paths look sideways
    for (const auto& [dx, dz] : std::vector<std::pair<float, float>>{{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {3, 4}, {-2, 5}, {1, -7}}) {
        // With pitch 0 the view direction is level and of length 1, so it is compared with the
        // heading divided by its length: (3,4) must give (0.6,0.8).
        const Vector3 d = view_direction(0.0f, yaw_toward(dx, dz), 0.0f);
        const float len = std::hypot(dx, dz);
        EXPECT_NEAR(d.x, dx / len, 1e-5) << dx << "," << dz;
        EXPECT_NEAR(d.z, dz / len, 1e-5) << dx << "," << dz;
    }
}

TEST_F(FilmPathTest, TheFirstAndLastFramesStandExactlyOnTheFirstAndLastKeys)
{
    ASSERT_EQ(parse_keyframes("# start, then the S key's step back\n128.5 1 0 0\n128.5 -1 0 0\n", "keys.txt"), "");
    // Two frames are the fewest that have a separate first and last one; frame numbers run from 0
    // to frames - 1.
    for (int frames : {2, 3, 60}) {
        const Camera first = path_camera(0, frames), last = path_camera(frames - 1, frames);
        // Exact comparison is meant: 128.5, 1 and -1 have exact float values, and the end frames
        // must not carry any rounding from the curve.
        EXPECT_EQ(first.x, 128.5f);
        EXPECT_EQ(first.z, 1.0f);
        EXPECT_EQ(first.y, ground_height(128.5f, 0.0f, 1.0f)) << "the eye rides as in flight";
        EXPECT_EQ(first.yaw, 0.0f);
        EXPECT_EQ(first.pitch, 0.0f);
        EXPECT_EQ(last.z, -1.0f);
        EXPECT_EQ(last.y, ground_height(128.5f, 0.0f, -1.0f));
    }
}

TEST_F(FilmPathTest, TheCameraPassesEveryKeyAtASteadySpeed)
{
    // keys unevenly spaced: a step of 10 units, then one of 90; the frames must still be evenly spaced
    ASSERT_EQ(parse_keyframes("20 20 0 0\n30 20 10 -5\n120 20 20 -10\n", "keys.txt"), "");
    // 101 frames make 100 steps, and the keys span x from 20 to 120, so a steady step is 1 unit.
    const int frames = 101;
    std::vector<float> steps;
    bool passed_middle = false;
    for (int i = 0; i < frames; i++) {
        const Camera c = path_camera(i, frames);
        EXPECT_NEAR(c.z, 20.0f, 0.5f) << "keys on one line give a straight path, frame " << i;
        // The keys' pitches go from 0 down to -10, so a curve through them may not overshoot
        // either end.
        EXPECT_GE(c.pitch, -10.001f);
        EXPECT_LE(c.pitch, 0.001f);
        EXPECT_EQ(c.y, ground_height(c.x, 0.0f, c.z));
        // Frames are about 1 unit apart, so one of them must fall within roughly half a unit of
        // the key at x = 30; 0.6 leaves a little slack.
        passed_middle |= std::fabs(c.x - 30.0f) < 0.6f;
        // The difference keeps its sign, so a step backwards fails as well as an uneven one.
        if (i > 0)
            steps.push_back(c.x - path_camera(i - 1, frames).x);
    }
    EXPECT_TRUE(passed_middle) << "the path misses the middle key";
    for (float s : steps)
        EXPECT_NEAR(s, 1.0f, 0.05f) << "100 units in 100 steps";
}

TEST_F(FilmPathTest, RoundCornersTooTheSpeedStaysSteadyAndEveryKeyIsPassed)
{
    // three corners of a square and a short last leg: a curve with uneven legs
    ASSERT_EQ(parse_keyframes("20 20 0 0\n80 20 90 0\n80 80 180 0\n20 80 -90 0\n20 70 -90 0\n", "keys.txt"), "");
    const int frames = 300;
    std::vector<float> steps;
    for (int i = 1; i < frames; i++) {
        const Camera a = path_camera(i - 1, frames), b = path_camera(i, frames);
        steps.push_back(std::hypot(b.x - a.x, b.z - a.z));
    }
    // The straight legs add up to 60 + 60 + 60 + 10 = 190 units, but the curve's own length isn't
    // fixed here. The steps are therefore held to their mean, within 5 percent.
    float mean = 0;
    for (float s : steps)
        mean += s / steps.size();
    for (size_t i = 0; i < steps.size(); i++)
        EXPECT_NEAR(steps[i], mean, 0.05f * mean) << "step " << i;
    // Only the three corners are searched for, by position alone; the zeros for yaw and pitch are
    // not read.
    for (const PathKey& key : std::vector<PathKey>{{80, 20, 0, 0}, {80, 80, 0, 0}, {20, 80, 0, 0}}) {
        float nearest = 1e30f;
        for (int i = 0; i < frames; i++) {
            const Camera c = path_camera(i, frames);
            nearest = std::fmin(nearest, std::hypot(c.x - key.x, c.z - key.z));
        }
        // Neighbouring frames lie about one mean step apart, so a path through the key has some
        // frame closer than that.
        EXPECT_LT(nearest, mean) << "the path passes " << key.x << "," << key.z << " no nearer than " << nearest;
    }
}

TEST_F(FilmPathTest, HeadingsTurnTheShortWayRound)
{
    // from 170 to -170 is 20 degrees through 180, not 340 through 0
    ASSERT_EQ(parse_keyframes("10 10 170 0\n50 10 -170 0\n", "keys.txt"), "");
    // Going the long way would give headings near 0, which the first check refuses. Crossing 180
    // must also flip the sign, since the result has to stay within -180 to 180.
    for (int i = 0; i < 20; i++) {
        const float yaw = path_camera(i, 20).yaw;
        EXPECT_TRUE(yaw >= 169.99f || yaw <= -169.99f) << "frame " << i << " yaw " << yaw;
        EXPECT_GE(yaw, -180.0f);
        EXPECT_LE(yaw, 180.0f);
    }
}

TEST_F(FilmPathTest, TheOrbitGoesOnceRoundLookingAtTheMiddle)
{
    // This selects the path that later path_camera calls follow, so it must come before them.
    use_orbit();
    const int frames = 8;
    for (int i = 0; i < frames; i++) {
        const Camera c = path_camera(i, frames);
        // mx and mz point from the eye to the middle of the grid.
        const float mx = GRID_CELLS / 2.0f - c.x, mz = GRID_CELLS / 2.0f - c.z;
        EXPECT_NEAR(std::hypot(mx, mz), ORBIT_RADIUS, 1e-3);
        const Vector3 d = view_direction(c.pitch, c.yaw, 0.0f);
        // This cross product is zero when the view lies along the line to the middle. It grows
        // with the distance, so the tolerance is scaled by the radius. It is zero too when looking
        // directly away, which the dot product below rules out.
        EXPECT_NEAR(d.x * mz - d.z * mx, 0.0f, 1e-2f * ORBIT_RADIUS) << "frame " << i << " looks aside";
        EXPECT_GT(d.x * mx + d.z * mz, 0.0f) << "frame " << i << " looks away";
        EXPECT_LT(c.pitch, 0.0f) << "down at the land";
        EXPECT_GT(c.y, WORLD_HEIGHT) << "above every peak";
    }
    // frames / 4 is a quarter turn: the eye has moved round, not back and forth
    const Camera a = path_camera(0, frames), b = path_camera(frames / 4, frames), c = path_camera(frames / 2, frames);
    // Half a turn puts the eye on the opposite side, a diameter away; a quarter turn gives the
    // chord, the square root of 2 times the radius.
    EXPECT_NEAR(std::hypot(a.x - c.x, a.z - c.z), 2 * ORBIT_RADIUS, 1e-2);
    EXPECT_NEAR(std::hypot(a.x - b.x, a.z - b.z), std::sqrt(2.0f) * ORBIT_RADIUS, 1e-2);
}

TEST_F(FilmPathTest, TheOrbitRisesOverATerrainTallerThanItsBytes)
{
    use_orbit();
    fit_orbit_to_terrain();
    const float plain = path_camera(0, 8).y;
    EXPECT_EQ(plain, ORBIT_HEIGHT) << "the byte heights never reach above WORLD_HEIGHT";
    // a place at its true scale: one peak 100 units high
    for (float& h : vertex_heights)
        h = 1.0f;
    // Vertices are stored row by row, so this is row 128, column 128.
    vertex_heights[128 * GRID_VERTS + 128] = 100.0f;
    heights_scaled = true;
    fit_orbit_to_terrain();
    // The orbit rises only by what the highest point has above WORLD_HEIGHT, not by the whole 100
    // units.
    EXPECT_EQ(path_camera(0, 8).y, ORBIT_HEIGHT + 100.0f - (float)WORLD_HEIGHT);
    EXPECT_LT(path_camera(0, 8).pitch, atan2_deg(ORBIT_LOOK_HEIGHT - ORBIT_HEIGHT, ORBIT_RADIUS)) << "looking further down";
    // The flag and the fitted orbit outlive this test, so the flag is cleared and the orbit fitted
    // again for whatever runs next.
    heights_scaled = false;
    fit_orbit_to_terrain();
}

TEST_F(FilmPathTest, ATrackIsFlownOnItFromEndToEndLookingAhead)
{
    // The last leg is only 1 unit long, to try the end of a track where little way is left to look
    // ahead. A track file holds just x and z, so the zeros never reach the text.
    const std::vector<PathKey> points = {{30, 30, 0, 0}, {30, 90, 0, 0}, {100, 90, 0, 0}, {100, 40, 0, 0}, {101, 40, 0, 0}};
    std::string text = "# a walk\n";
    for (const PathKey& p : points)
        text += std::to_string(p.x) + " " + std::to_string(p.z) + "\n";
    ASSERT_EQ(parse_track(text, "track.txt"), "");
    // The length is the sum of the straight legs, 181 units, so corners are not rounded off.
    EXPECT_NEAR(film_path.length, 60 + 70 + 50 + 1, 1e-3);
    const int frames = 200;
    for (int i = 0; i < frames; i++) {
        const Camera c = path_camera(i, frames);
        // Only the heading may be smoothed at a corner; the position must stay on the legs
        // themselves.
        EXPECT_LT(distance_to_polyline(c, points), 1e-3) << "frame " << i << " leaves the track";
        EXPECT_EQ(c.y, ground_height(c.x, 0.0f, c.z) + TRACK_RISE);
        EXPECT_EQ(c.pitch, TRACK_PITCH);
    }
    EXPECT_EQ(path_camera(0, frames).x, 30.0f);
    EXPECT_EQ(path_camera(0, frames).z, 30.0f);
    EXPECT_NEAR(path_camera(frames - 1, frames).x, 101.0f, 1e-4);
    EXPECT_NEAR(path_camera(frames - 1, frames).z, 40.0f, 1e-4);
    // on the first leg, far from a corner, it looks along the leg (+z)
    EXPECT_NEAR(path_camera(10, frames).yaw, yaw_toward(0, 1), 1e-3);
    // just before the first corner it already turns toward the second leg (+x): the heading is smoothed
    const float before_corner = path_camera((int)(frames * 57.0f / 181.0f), frames).yaw;
    // The frame is (int)(200 * 57 / 181) = 62, which lies 62 * 181 / 199, or about 56.4 units
    // along, some 3.6 short of the corner at 60. The heading must be strictly between those of the
    // two legs.
    EXPECT_GT(before_corner, 1.0f);
    EXPECT_LT(before_corner, 89.0f);
}

TEST(FilmPathFiles, BadLinesAreNamedByTheirNumber)
{
    // keys chooses the parser: four numbers a line for keyframes, two for a track.
    struct Case {
        const char* text;
        bool keys;
        std::string problem;  // "" when the text is good
    };
    const std::vector<Case> cases = {
        {"1 2 3 4\n# note\n\n5 6 7 8  # trailing\n", true, ""},
        {"1 2 3\n", true, "keys.txt:1: expected x z yaw pitch (four numbers), not \"1 2 3\""},
        {"1 2 3 4\n1 2 3 4 5\n", true, "keys.txt:2: expected x z yaw pitch (four numbers), not \"1 2 3 4 5\""},
        {"# c\n1 2 three 4\n", true, "keys.txt:2: expected x z yaw pitch (four numbers), not \"1 2 three 4\""},
        {"1 2 3 nan\n", true, "keys.txt:1: expected x z yaw pitch (four numbers), not \"1 2 3 nan\""},
        {"1 2 0 95\n", true, "keys.txt:1: pitch 95.000000 is outside -90 .. 90"},
        {"# nothing\n\n", true, "keys.txt: no points"},
        {"", false, "track.txt: no points"},
        {"# only comments\n", false, "track.txt: no points"},
        {"1.5 2.5\n3 4\n", false, ""},
        {"1 2\n3 4 5\n", false, "track.txt:2: expected x z (two numbers), not \"3 4 5\""},
        {"1,2\n", false, "track.txt:1: expected x z (two numbers), not \"1,2\""},
    };
    for (const Case& c : cases) {
        // The text is handed over directly; the name passed beside it shows up at the front of the
        // message.
        const std::string problem = c.keys ? parse_keyframes(c.text, "keys.txt") : parse_track(c.text, "track.txt");
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

}  // namespace
