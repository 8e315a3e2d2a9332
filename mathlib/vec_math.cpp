/*
 * Implements the vector and matrix operations, widening to double and rounding each result
 * component to float once. Two cases differ: vec3_distance rounds each difference first, and the
 * matrix products round each entry through vec3_dot. rotation_matrix builds a rotation from three
 * angles. set_rotation stores one in the file's single global, and rotate_cached applies that
 * global through mat3_mul_vec3, so before any set_rotation it maps every vector to zero.
 */
#include "mathlib/vec_math.h"

#include <cmath>

namespace {

constexpr float kNormalizeZeroLength = 0.0001f;
constexpr float kHalf = 0.5f;

// The one mutable global of the math library: set_rotation and rotate_cached
// are defined as a pair sharing one matrix, zero until the first set. Code that
// wants a rotation of its own holds the Mat3 of rotation_matrix and applies it
// with mat3_mul_vec3, which gives the same results.
Mat3 cached_rotation{};

// Any index other than 0 or 1 yields z; the matrix helpers pass i % 3, which stays within 0 to 2.
float component(Vec3 v, int i) {
  return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// A product of two floats is exact in double, so only the two additions round.
double dot_wide(Vec3 a, Vec3 b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
         static_cast<double>(a.z) * b.z;
}

}  // namespace

Vec3 vec3_make(float x, float y, float z) {
  return Vec3{x, y, z};
}

float vec3_length(Vec3 v) {
  return static_cast<float>(std::sqrt(dot_wide(v, v)));
}

float vec3_distance(Vec3 a, Vec3 b) {
  const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};  // each difference rounded to float first
  return vec3_length(d);
}

Vec3 vec3_normalize(Vec3 v) {
  // The length is rounded to float before dividing, so the result's length can miss 1 by float
  // rounding.
  float len = vec3_length(v);
  if (len == 0.0f) len = kNormalizeZeroLength;  // NaN is not equal to 0 and stays
  const double l = len;
  return Vec3{static_cast<float>(v.x / l), static_cast<float>(v.y / l),
              static_cast<float>(v.z / l)};
}

float vec3_dot(Vec3 a, Vec3 b) {
  return static_cast<float>(dot_wide(a, b));
}

Vec3 vec3_scale(Vec3 v, float k) {
  const double kk = k;
  return Vec3{static_cast<float>(v.x * kk), static_cast<float>(v.y * kk),
              static_cast<float>(v.z * kk)};
}

Vec3 vec3_mul(Vec3 a, Vec3 b) {
  return Vec3{static_cast<float>(static_cast<double>(a.x) * b.x),
              static_cast<float>(static_cast<double>(a.y) * b.y),
              static_cast<float>(static_cast<double>(a.z) * b.z)};
}

Vec3 vec3_add(Vec3 a, Vec3 b) {
  return Vec3{static_cast<float>(static_cast<double>(a.x) + b.x),
              static_cast<float>(static_cast<double>(a.y) + b.y),
              static_cast<float>(static_cast<double>(a.z) + b.z)};
}

Vec3 vec3_sub(Vec3 a, Vec3 b) {
  return Vec3{static_cast<float>(static_cast<double>(a.x) - b.x),
              static_cast<float>(static_cast<double>(a.y) - b.y),
              static_cast<float>(static_cast<double>(a.z) - b.z)};
}

Vec3 vec3_midpoint(Vec3 a, Vec3 b) {
  const double h = kHalf;
  return Vec3{static_cast<float>((static_cast<double>(a.x) + b.x) * h),
              static_cast<float>((static_cast<double>(a.y) + b.y) * h),
              static_cast<float>((static_cast<double>(a.z) + b.z) * h)};
}

Mat3 rotation_matrix(float a, float b, float c) {
  const double sa = static_cast<float>(std::sin(static_cast<double>(a)));
  const double sb = static_cast<float>(std::sin(static_cast<double>(b)));
  const double sc = static_cast<float>(std::sin(static_cast<double>(c)));
  const double ca = static_cast<float>(std::cos(static_cast<double>(a)));
  const double cb = static_cast<float>(std::cos(static_cast<double>(b)));
  const double cc = static_cast<float>(std::cos(static_cast<double>(c)));
  Mat3 r;
  // At a = b = c = 0 the sines are 0 and the cosines 1, so m[0], m[4] and m[8] are 1, the rest 0,
  // and the identity results.
  r.m[0] = static_cast<float>(cb * cc);
  r.m[1] = static_cast<float>(ca * sc - sa * sb * cc);
  r.m[2] = static_cast<float>(sa * sc + ca * sb * cc);
  r.m[3] = static_cast<float>(-cb * sc);
  r.m[4] = static_cast<float>(ca * cc + sa * sb * sc);
  r.m[5] = static_cast<float>(sa * cc - ca * sb * sc);
  r.m[6] = static_cast<float>(-sb);
  r.m[7] = static_cast<float>(-cb * sa);
  r.m[8] = static_cast<float>(ca * cb);
  return r;
}

void set_rotation(float a, float b, float c) {
  // Every rotate_cached call after this uses the new matrix until the next set.
  cached_rotation = rotation_matrix(a, b, c);
}

Vec3 rotate_cached(Vec3 v) {
  return mat3_mul_vec3(v, cached_rotation);
}

Vec3 mat3_mul_vec3(Vec3 v, Mat3 m) {
  float out[3];
  for (int r = 0; r < 3; ++r) {
    // Row r of m dotted with v gives output component r, rounded to float by vec3_dot.
    out[r] = vec3_dot(Vec3{m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]}, v);
  }
  return Vec3{out[0], out[1], out[2]};
}

Mat3 mat3_scale_columns(Mat3 m, Vec3 v) {
  Mat3 r;
  for (int i = 0; i < 9; ++i) {
    // i % 3 is the column of entry i, so m[1], m[4] and m[7] are all scaled by v.y.
    r.m[i] = static_cast<float>(static_cast<double>(m.m[i]) * component(v, i % 3));
  }
  return r;
}

Mat3 mat3_offset_rows(Mat3 m, Vec3 v) {
  Mat3 r;
  for (int i = 0; i < 9; ++i) {
    // Entry i gets component i % 3, so each row becomes that row plus v.
    r.m[i] = static_cast<float>(static_cast<double>(m.m[i]) + component(v, i % 3));
  }
  return r;
}

Mat3 mat3_mul_transpose(Mat3 a, Mat3 b) {
  Mat3 r;
  for (int row = 0; row < 3; ++row) {
    const Vec3 ar{a.m[3 * row], a.m[3 * row + 1], a.m[3 * row + 2]};
    for (int col = 0; col < 3; ++col) {
      // Row col of b is column col of b's transpose, so this dot product is entry (row, col) of A
      // times B transposed.
      r.m[3 * row + col] = vec3_dot(ar, Vec3{b.m[3 * col], b.m[3 * col + 1], b.m[3 * col + 2]});
    }
  }
  return r;
}
