// SPDX-License-Identifier: MIT
// test_math.cpp -- vectors, the (z, x, y) rotation matrix and its two products, angles, grid cells.
#include "math/vecmath.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace {

class MathTest : public ::testing::Test {
protected:
    void SetUp() override { support::reset_program_state(); }
};

// The checks are non-fatal, so all three components are reported. The tolerance is absolute, and
// callers with large vectors have to scale it themselves.
void expect_vec_near(Vector3 got, Vector3 want, float tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Meant for results that floats hold exactly. Zeros of either sign compare equal, while a NaN
// matches nothing, not even another NaN.
void expect_vec_eq(Vector3 got, Vector3 want)
{
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

// 3x3 double matrix, row-major
struct M3d {
    double e[3][3];
};

// Returns a * b, so applied to a column vector b acts first. The sums rely on r starting at zero.
M3d mul(const M3d& a, const M3d& b)
{
    M3d r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                r.e[i][j] += a.e[i][k] * b.e[k][j];
    return r;
}

// Reference rotation built from three elementary frame rotations in double,
// axes indexed 0 = z, 1 = x, 2 = y: yaw psi about axis 2, then theta = -pitch
// about axis 1, then roll phi about axis 0.
M3d reference_rotation(double pitch, double yaw, double roll)
{
    // Pi comes from acos(-1) and not from DEG_TO_RAD, so the reference shares no constant with the
    // code under test.
    const double d = std::acos(-1.0) / 180.0;
    // Pitch is negated so that a positive angle tilts the forward axis toward +y: at pitch 30 the
    // first row of about1 is (0.866, 0, 0.5), which in z, x, y order is z 0.866 and y 0.5.
    double t = -pitch * d, p = yaw * d, f = roll * d;
    M3d about2 = {{{std::cos(p), std::sin(p), 0}, {-std::sin(p), std::cos(p), 0}, {0, 0, 1}}};
    M3d about1 = {{{std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}}};
    M3d about0 = {{{1, 0, 0}, {0, std::cos(f), std::sin(f)}, {0, -std::sin(f), std::cos(f)}}};
    return mul(about0, mul(about1, about2));
}

// Degrees, in the argument order of rotation_matrix.
struct Angles {
    float pitch, yaw, roll;
};

// The triples mix signs, come close to straight up with pitch 89, and include angles beyond 180.
const std::vector<Angles> kAngleTriples = {
    {25.0f, -40.0f, 15.0f}, {-70.0f, 135.0f, -30.0f}, {89.0f, 179.0f, 5.0f},
    {10.0f, 300.0f, 200.0f}, {-45.0f, -170.0f, 60.0f},
};

}  // namespace

TEST_F(MathTest, ConversionConstantsHaveTheirExactDoubleValues)
{
    // remove_cv_t drops the const that decltype keeps, so only the underlying type is compared.
    static_assert(std::is_same<std::remove_cv_t<decltype(DEG_TO_RAD)>, double>::value, "double");
    static_assert(std::is_same<std::remove_cv_t<decltype(RAD_TO_DEG)>, double>::value, "double");
    // Exact equality pins these literals: replacing either with a value computed from pi in double
    // changes the low digits and fails here.
    EXPECT_EQ(DEG_TO_RAD, 0.01745329251993791);
    EXPECT_EQ(RAD_TO_DEG, 57.2957795131);
}

TEST_F(MathTest, RotationOfZeroAnglesIsTheIdentity)
{
    Matrix3 m = rotation_matrix(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 9; k++) {
        SCOPED_TRACE(k);
        // Exact comparison works because the sine of 0 is 0 and the cosine is 1; a -0.0 from a
        // negated sine still equals 0.
        EXPECT_EQ(m.m[k], (k == 0 || k == 4 || k == 8) ? 1.0f : 0.0f);
    }
}

TEST_F(MathTest, RotationElementsMatchAnIndependentComposition)
{
    for (const Angles& a : kAngleTriples) {
        SCOPED_TRACE(::testing::Message() << a.pitch << ", " << a.yaw << ", " << a.roll);
        Matrix3 m = rotation_matrix(a.pitch, a.yaw, a.roll);
        M3d ref = reference_rotation(a.pitch, a.yaw, a.roll);
        for (int k = 0; k < 9; k++) {
            SCOPED_TRACE(k);
            // The nine floats are row-major, so k = 5 is row 1, column 2.
            EXPECT_NEAR(m.m[k], ref.e[k / 3][k % 3], 2e-6);
        }
        // orthonormal rows, determinant +1
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                // Summing in double keeps the check's own rounding well below the 1e-6 tolerance.
                double dot = 0;
                for (int k = 0; k < 3; k++)
                    dot += (double)m.m[3 * i + k] * m.m[3 * j + k];
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
            }
        const float* e = m.m;
        // Orthonormal rows alone would also admit a mirrored basis, whose determinant is -1; the
        // sign rules that out.
        double det = e[0] * ((double)e[4] * e[8] - (double)e[5] * e[7]) -
                     e[1] * ((double)e[3] * e[8] - (double)e[5] * e[6]) +
                     e[2] * ((double)e[3] * e[7] - (double)e[4] * e[6]);
        EXPECT_NEAR(det, 1.0, 1e-6);
    }
}

TEST_F(MathTest, ProductsReadAndWriteVectorsInZXYOrder)
{
    // distinct elements expose any transposed or permuted index
    Matrix3 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    // The components differ by factors of ten, so the size of each term in the sums below shows
    // which component it came from.
    Vector3 v = {10.0f, 100.0f, 1000.0f};  // read as (z, x, y) = (1000, 10, 100)
    // Row 0 produces z, row 1 x and row 2 y: x = 4 * 1000 + 5 * 10 + 6 * 100 = 4650.
    expect_vec_eq(world_to_view(v, m), {4000.0f + 50.0f + 600.0f, 7000.0f + 80.0f + 900.0f,
                                        1000.0f + 20.0f + 300.0f});
    // The inverse direction uses the columns instead, that is, the transposed matrix: x comes from
    // column 1 as 2 * 1000 + 5 * 10 + 8 * 100 = 2850.
    expect_vec_eq(view_to_world(v, m), {2000.0f + 50.0f + 800.0f, 3000.0f + 60.0f + 900.0f,
                                        1000.0f + 40.0f + 700.0f});
}

TEST_F(MathTest, ForwardAxisAndRowOffsetUnderPitchAndYaw)
{
    struct Case {
        const char* what;
        // Chooses the product: true runs view_to_world, false world_to_view.
        bool to_world;
        Vector3 v;
        Angles a;
        Vector3 want;
    };
    // With pitch 30 and yaw 90 the forward axis keeps sin 30 = 0.5 in y, and its horizontal part
    // cos 30 = 0.866 lies along x. Roll turns about that same axis, so it cannot move it. In the
    // world_to_view cases x counts rows and z counts columns.
    const std::vector<Case> cases = {
        {"pitch 30 tilts forward toward +y", true, {0, 0, 1}, {30, 0, 0}, {0.0f, 0.5f, 0.8660254f}},
        {"pitch -30 tilts it down", true, {0, 0, 1}, {-30, 0, 0}, {0.0f, -0.5f, 0.8660254f}},
        {"yaw 90 points forward along +x", true, {0, 0, 1}, {0, 90, 0}, {1.0f, 0.0f, 0.0f}},
        {"yaw -90 points forward along -x", true, {0, 0, 1}, {0, -90, 0}, {-1.0f, 0.0f, 0.0f}},
        {"roll leaves forward alone", true, {0, 0, 1}, {30, 90, 45}, {0.8660254f, 0.5f, 0.0f}},
        {"one row ahead at yaw 90 is depth 1", false, {1, 0, 0}, {0, 90, 0}, {0.0f, 0.0f, 1.0f}},
        {"one column ahead at yaw 90 is to the left", false, {0, 0, 1}, {0, 90, 0},
         {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Matrix3 m = rotation_matrix(c.a.pitch, c.a.yaw, c.a.roll);
        Vector3 got = c.to_world ? view_to_world(c.v, m) : world_to_view(c.v, m);
        expect_vec_near(got, c.want, 1e-6f);
    }
}

// The transpose undoes the rotation only while the matrix is orthonormal, so both orders of the
// round trip are checked.
TEST_F(MathTest, ViewToWorldUndoesWorldToView)
{
    const std::vector<Vector3> vectors = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3.5f, -2.25f, 7.0f}, {-120.0f, 4.0f, 255.0f}};
    for (const Angles& a : kAngleTriples) {
        Matrix3 m = rotation_matrix(a.pitch, a.yaw, a.roll);
        for (const Vector3& v : vectors) {
            SCOPED_TRACE(::testing::Message() << a.pitch << ", " << a.yaw << ", " << a.roll
                                              << " v " << v.x << ", " << v.y << ", " << v.z);
            // Rounding error grows with the vector, so the tolerance does too: (-120, 4, 255) has
            // scale 379 and is allowed about 7.6e-4, a unit vector 2e-6.
            float scale = std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
            expect_vec_near(view_to_world(world_to_view(v, m), m), v, 2e-6f * scale);
            expect_vec_near(world_to_view(view_to_world(v, m), m), v, 2e-6f * scale);
        }
    }
}

TEST_F(MathTest, VectorArithmetic)
{
    expect_vec_eq(vec_add({1, 2, 3}, {10, 20, 30}), {11, 22, 33});
    expect_vec_eq(vec_sub({5, 5, 5}, {1, 2, 3}), {4, 3, 2});
    expect_vec_eq(vec_scale({1, -2, 3}, -2.0f), {-2, 4, -6});
    expect_vec_eq(vec_cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expect_vec_eq(vec_cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1});
    // Worked out: (3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5) = (-3, 6, -3). The pair above it
    // shows that swapping the operands flips the sign.
    expect_vec_eq(vec_cross({2, 3, 4}, {5, 6, 7}), {-3, 6, -3});
    EXPECT_EQ(vec_dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    EXPECT_EQ(vec_dot({0, -1, 0}, {0.3f, 0.8f, 0.5f}), -0.8f);
}

// A zero divisor yields the zero vector where plain float division would yield infinities, so a
// caller cannot tell that result from dividing a zero vector.
TEST_F(MathTest, DivisionIsGuardedAgainstZeroOfEitherSign)
{
    struct Case {
        float s;
        Vector3 want;
    };
    const std::vector<Case> cases = {
        {0.0f, {0, 0, 0}}, {-0.0f, {0, 0, 0}}, {2.0f, {0.5f, 1.0f, 1.5f}}, {-4.0f, {-0.25f, -0.5f, -0.75f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        Vector3 got = vec_div({1, 2, 3}, c.s);
        expect_vec_eq(got, c.want);
        EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
    }
}

TEST_F(MathTest, Length)
{
    struct Case {
        Vector3 v;
        float want;
    };
    // The squares sum to 25, 0, 25, 9 and 49, whose roots are whole numbers, which is why exact
    // comparison is possible.
    const std::vector<Case> cases = {
        {{3, 4, 0}, 5.0f}, {{0, 0, 0}, 0.0f}, {{-3, 0, 4}, 5.0f}, {{1, 2, 2}, 3.0f}, {{0, -7, 0}, 7.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << ", " << c.v.y << ", " << c.v.z);
        EXPECT_EQ(vec_length(c.v), c.want);
    }
}

TEST_F(MathTest, AngleFunctionsWorkInDegrees)
{
    struct Case {
        const char* what;
        // got is evaluated while the table is being built, so all the calls have run before the
        // loop starts comparing.
        float got, want;
    };
    // atan2_deg takes y first and uses both signs to find the quadrant: (-1, -1) gives -135, where
    // the plain ratio would give 45.
    const std::vector<Case> cases = {
        {"atan2_deg(1, 0)", atan2_deg(1, 0), 90.0f},
        {"atan2_deg(0, 1)", atan2_deg(0, 1), 0.0f},
        {"atan2_deg(1, 1)", atan2_deg(1, 1), 45.0f},
        {"atan2_deg(-1, 0)", atan2_deg(-1, 0), -90.0f},
        {"atan2_deg(0, -1)", atan2_deg(0, -1), 180.0f},
        {"atan2_deg(-1, -1)", atan2_deg(-1, -1), -135.0f},
        {"acos_deg(0)", acos_deg(0), 90.0f},
        {"acos_deg(1)", acos_deg(1), 0.0f},
        {"acos_deg(-1)", acos_deg(-1), 180.0f},
        {"acos_deg(0.5)", acos_deg(0.5f), 60.0f},
        {"sin_deg(30)", sin_deg(30), 0.5f},
        {"sin_deg(-90)", sin_deg(-90), -1.0f},
        {"sin_deg(390)", sin_deg(390), 0.5f},
        {"cos_deg(60)", cos_deg(60), 0.5f},
        {"cos_deg(180)", cos_deg(180), -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neighbouring floats near 180 are about 1.5e-5 apart, so this allows roughly one step
        // there.
        EXPECT_NEAR(c.got, c.want, 2e-5f);
    }
    // The argument is not clamped, so a cosine that rounding has pushed past 1 comes back as NaN.
    EXPECT_TRUE(std::isnan(acos_deg(1.5f)));
}

TEST_F(MathTest, GridCellTruncatesTowardZeroAndIgnoresY)
{
    struct Case {
        Vector3 p;
        int row, col;
    };
    // Truncation makes cell 0 cover everything between -1 and 1: -0.5 gives 0 and -2.7 gives -2,
    // where a floor would give -1 and -3. Nothing is clamped, so 256.0 gives 256. A position just
    // below zero therefore cannot be recognised as outside the grid from its cell alone.
    const std::vector<Case> cases = {
        {{128.5f, 20.0f, 1.0f}, 128, 1},  {{-0.5f, 0.0f, 255.9f}, 0, 255},
        {{-0.99f, 0.0f, -0.01f}, 0, 0},   {{-1.0f, 0.0f, -1.5f}, -1, -1},
        {{-2.7f, 0.0f, 3.0f}, -2, 3},     {{255.999f, 0.0f, 256.0f}, 255, 256},
        {{3.7f, -1e6f, 4.2f}, 3, 4},      {{3.7f, 1e6f, 4.2f}, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        GridCell g = grid_cell_of(c.p);
        EXPECT_EQ(g.row, c.row);
        EXPECT_EQ(g.col, c.col);
    }
}
