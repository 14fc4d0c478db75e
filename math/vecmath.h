// SPDX-License-Identifier: MIT
// vecmath.h -- vectors, 3x3 rotation matrices and angles in degrees.
//
// Pure value functions; nothing here keeps state or includes other
// project headers.  Angles are degrees everywhere and turn into radians
// only inside these functions.
//
// Matrix3 rows and columns are indexed by axis in the order z, x, y:
// index 0 is the z axis, 1 the x axis, 2 the y axis.
//
// Every result here feeds decisions that are compared bit for bit (which
// node splits, which cell the camera stands on, what the lighting bakes),
// so the constants, the operand order of every sum and the way each
// square is formed are fixed: rounding differs with the order, and a
// "cleaner" formula would move the picture.
#pragma once

struct Vector3 {
    float x, y, z;
};

// m[0..8]: three rows of three, rows and columns in the order z, x, y
struct Matrix3 {
    float m[9];
};

// (row, col) of a grid cell
struct GridCell {
    int row, col;
};

// Degree conversions as fixed literals, not pi / 180: the literals are
// what the results are pinned to (DEG_TO_RAD differs from pi / 180 in the
// 14th decimal place, RAD_TO_DEG is rounded to 10).
constexpr double DEG_TO_RAD = 0.01745329251993791;
constexpr double RAD_TO_DEG = 57.2957795131;

// sine of an angle in degrees
float sin_deg(float a);
// cosine of an angle in degrees
float cos_deg(float a);
// arc cosine in degrees; u outside [-1, 1] gives NaN
float acos_deg(float u);
// atan2(y, x) in degrees; y is the numerator
float atan2_deg(float y, float x);

// a + b
Vector3 vec_add(Vector3 a, Vector3 b);
// a - b
Vector3 vec_sub(Vector3 a, Vector3 b);
// v * s
Vector3 vec_scale(Vector3 v, float s);
// Euclidean length; the squares are summed z, y, x in double precision,
// each formed with pow, the order the normals and shades are pinned to
float vec_length(Vector3 v);
// v / s; the zero vector when s is 0
Vector3 vec_div(Vector3 v, float s);
// a x b
Vector3 vec_cross(Vector3 a, Vector3 b);
// dot product, summed (y + x) + z: ground following and the shades
// depend on this rounding
float vec_dot(Vector3 a, Vector3 b);

// the yaw-pitch-roll rotation of a camera, degrees: yaw about y, then
// the pitch about x, then roll about z; rows are the view's forward
// (z), right (x) and up (y) axes in the grid frame.  Pitch comes first.
Matrix3 rotation_matrix(float pitch, float yaw, float roll);
// m * v, with v read and written in the order z, x, y
Vector3 world_to_view(Vector3 v, Matrix3 m);
// transpose(m) * v, with v read and written in the order z, x, y
Vector3 view_to_world(Vector3 v, Matrix3 m);

// cell under a grid-frame point: x and z truncated toward zero
GridCell grid_cell_of(Vector3 p);
