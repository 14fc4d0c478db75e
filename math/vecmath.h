// vecmath.h -- vectors, 3x3 rotation matrices and angles in degrees.
//
// Pure value functions; nothing here keeps state or includes other
// project headers.  Angles are degrees everywhere and turn into radians
// only inside these functions.
//
// Matrix3 rows and columns are indexed by axis in the order z, x, y:
// index 0 is the z axis, 1 the x axis, 2 the y axis.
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

// exact values, not derived from pi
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
// Euclidean length, summed z, y, x
float vec_length(Vector3 v);
// v / s; the zero vector when s is 0
Vector3 vec_div(Vector3 v, float s);
// a x b
Vector3 vec_cross(Vector3 a, Vector3 b);
// (a.y*b.y + a.x*b.x) + a.z*b.z
float vec_dot(Vector3 a, Vector3 b);

// yaw-pitch-roll rotation from (pitch a, yaw b, roll c), degrees
Matrix3 rotation_matrix(float a, float b, float c);
// m * v, with v read and written in the order z, x, y
Vector3 world_to_view(Vector3 v, Matrix3 m);
// transpose(m) * v, with v read and written in the order z, x, y
Vector3 view_to_world(Vector3 v, Matrix3 m);

// cell under a grid-frame point: x and z truncated toward zero
GridCell grid_cell_of(Vector3 p);
