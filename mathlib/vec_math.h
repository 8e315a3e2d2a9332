// Three-component vectors and 3x3 matrices of 32-bit floats.
//
// Every operation works in double precision and rounds each component of its
// result to float once, so results do not depend on the compiler's choice of
// intermediate precision.
#pragma once

struct Vec3 {
  float x, y, z;
};

// Row-major: m[3 * r + c] is row r, column c. Matrix times vector takes the
// dot product of each row with the vector.
struct Mat3 {
  float m[9];
};

Vec3 vec3_make(float x, float y, float z);
float vec3_length(Vec3 v);
// The component differences are rounded to float before they are squared.
float vec3_distance(Vec3 a, Vec3 b);
// A zero length is replaced by 0.0001, so the zero vector normalises to itself.
Vec3 vec3_normalize(Vec3 v);
float vec3_dot(Vec3 a, Vec3 b);
Vec3 vec3_scale(Vec3 v, float k);
Vec3 vec3_mul(Vec3 a, Vec3 b);
Vec3 vec3_add(Vec3 a, Vec3 b);
Vec3 vec3_sub(Vec3 a, Vec3 b);
Vec3 vec3_midpoint(Vec3 a, Vec3 b);

// Rz(-c) * Ry(b) * Rx(-a): turns a vector by -a about x, then b about y, then
// -c about z. Sines and cosines are rounded to float before the entries are formed.
Mat3 rotation_matrix(float a, float b, float c);
// A single rotation kept in module state (all zeros until the first set).
// Not thread-safe: code that needs a rotation of its own keeps the Mat3 of
// rotation_matrix and applies it with mat3_mul_vec3.
void set_rotation(float a, float b, float c);
Vec3 rotate_cached(Vec3 v);

// Note the argument order: the vector comes first.
Vec3 mat3_mul_vec3(Vec3 v, Mat3 m);
// Column c is scaled by component c of v.
Mat3 mat3_scale_columns(Mat3 m, Vec3 v);
// v is added to every row.
Mat3 mat3_offset_rows(Mat3 m, Vec3 v);
// A times the transpose of B.
Mat3 mat3_mul_transpose(Mat3 a, Mat3 b);
