// SPDX-License-Identifier: MIT
// vecmath.cpp -- vector, matrix and angle functions.
#include "math/vecmath.h"

#include <cmath>

float sin_deg(float a) { return (float)std::sin(a * DEG_TO_RAD); }

float cos_deg(float a) { return (float)std::cos(a * DEG_TO_RAD); }

float acos_deg(float u) { return (float)(std::acos(u) * RAD_TO_DEG); }

float atan2_deg(float y, float x) { return (float)(std::atan2(y, x) * RAD_TO_DEG); }

Vector3 vec_add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector3 vec_sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector3 vec_scale(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

float vec_length(Vector3 v)
{
    double sum = std::pow(v.z, 2) + std::pow(v.y, 2);
    sum += std::pow(v.x, 2);
    return (float)std::sqrt(sum);
}

Vector3 vec_div(Vector3 v, float s)
{
    if (s == 0.0f)  // either sign: no infinities
        return {0.0f, 0.0f, 0.0f};
    return {v.x / s, v.y / s, v.z / s};
}

Vector3 vec_cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec_dot(Vector3 a, Vector3 b) { return (a.y * b.y + a.x * b.x) + a.z * b.z; }

Matrix3 rotation_matrix(float pitch, float yaw, float roll)
{
    // the tilt about the x axis is minus the pitch: looking up (positive
    // pitch) must give the forward axis a positive y
    float sin_tilt = sin_deg(-pitch), cos_tilt = cos_deg(-pitch);
    float sin_yaw = sin_deg(yaw), cos_yaw = cos_deg(yaw);
    float sin_roll = sin_deg(roll), cos_roll = cos_deg(roll);
    Matrix3 r;
    // row z: the forward axis
    r.m[0] = cos_yaw * cos_tilt;
    r.m[1] = sin_yaw * cos_tilt;
    r.m[2] = -sin_tilt;
    // row x: the right-hand axis
    r.m[3] = sin_tilt * (sin_roll * cos_yaw) - cos_roll * sin_yaw;
    r.m[4] = sin_tilt * (sin_roll * sin_yaw) + cos_roll * cos_yaw;
    r.m[5] = sin_roll * cos_tilt;
    // row y: the up axis
    r.m[6] = sin_tilt * (cos_roll * cos_yaw) + sin_roll * sin_yaw;
    r.m[7] = sin_tilt * (cos_roll * sin_yaw) - sin_roll * cos_yaw;
    r.m[8] = cos_roll * cos_tilt;
    return r;
}

Vector3 world_to_view(Vector3 v, Matrix3 m)
{
    Vector3 r;
    r.x = m.m[3] * v.z + m.m[4] * v.x + m.m[5] * v.y;
    r.y = m.m[6] * v.z + m.m[7] * v.x + m.m[8] * v.y;
    r.z = m.m[0] * v.z + m.m[1] * v.x + m.m[2] * v.y;
    return r;
}

Vector3 view_to_world(Vector3 v, Matrix3 m)
{
    Vector3 r;
    r.x = m.m[1] * v.z + m.m[4] * v.x + m.m[7] * v.y;
    r.y = m.m[2] * v.z + m.m[5] * v.x + m.m[8] * v.y;
    r.z = m.m[0] * v.z + m.m[3] * v.x + m.m[6] * v.y;
    return r;
}

GridCell grid_cell_of(Vector3 p) { return {(int)p.x, (int)p.z}; }
