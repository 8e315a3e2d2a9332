/*
 * Checks the vector and 3×3 matrix helpers exactly where the results can be exact, and within 1e-6
 * where rotations go through sines. It also checks the signed zeros in rotation matrices and the
 * global cached rotation that set_rotation fills.
 */
#include "mathlib/vec_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);

void expect_vec_eq(Vec3 got, Vec3 want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

void expect_vec_near(Vec3 got, Vec3 want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Compares m.m in row-major order. EXPECT_EQ treats -0 and 0 as equal, so the sign of a zero needs
// its own signbit check.
void expect_rows(Mat3 m, std::initializer_list<float> rows) {
  int i = 0;
  for (float want : rows) {
    EXPECT_EQ(m.m[i], want) << "entry " << i;
    ++i;
  }
}

TEST(Vec3, ScalarResults) {
  // sqrt(1 + 4 + 4) = 3; the offset (3, 4, 0) has length 5; 4 + 10 + 18 = 32.
  EXPECT_EQ(vec3_length({1, 2, 2}), 3.0f);
  EXPECT_EQ(vec3_distance({1, 2, 3}, {4, 6, 3}), 5.0f);
  EXPECT_EQ(vec3_dot({1, 2, 3}, {4, 5, 6}), 32.0f);
}

TEST(Vec3, VectorResults) {
  struct Case {
    const char* what;
    Vec3 got, want;
  } cases[] = {
      {"normalize", vec3_normalize({3, 4, 0}), {0.6f, 0.8f, 0}},
      {"scale", vec3_scale({1, 2, 3}, 2), {2, 4, 6}},
      {"mul", vec3_mul({1, 2, 3}, {4, 5, 6}), {4, 10, 18}},
      {"add", vec3_add({1, 2, 3}, {4, 5, 6}), {5, 7, 9}},
      {"sub", vec3_sub({1, 1, 1}, {0, 1, 2}), {1, 0, -1}},
      {"midpoint", vec3_midpoint({0, 0, 0}, {2, 4, 6}), {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_vec_eq(c.got, c.want);
  }
}

TEST(Vec3, NormalizeGuardsZeroButNotTinyOrNaN) {
  const Vec3 zero = vec3_normalize({0, 0, 0});
  expect_vec_eq(zero, {0, 0, 0});
  // A zero-length input returns its components unchanged, keeping -0.
  const Vec3 neg = vec3_normalize({-0.0f, 0, 0});
  EXPECT_TRUE(std::signbit(neg.x));
  // A tiny vector divides by its own length, not by the guard value.
  expect_vec_near(vec3_normalize({1e-20f, 0, 0}), {1, 0, 0}, 1e-6f);
  // A NaN component makes the length NaN, which spreads to every component.
  EXPECT_TRUE(std::isnan(vec3_normalize({NAN, 0, 0}).y));
}

TEST(Mat3, RotationIdentityHasNegativeZeros) {
  const Mat3 m = rotation_matrix(0, 0, 0);
  expect_rows(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // The entries below the diagonal (3, 6, 7) come out as -0, while entry 1 is +0.
  EXPECT_TRUE(std::signbit(m.m[3]));
  EXPECT_TRUE(std::signbit(m.m[6]));
  EXPECT_TRUE(std::signbit(m.m[7]));
  EXPECT_FALSE(std::signbit(m.m[1]));
}

TEST(Mat3, RotationTurnsAsDocumented) {
  struct Case {
    float a, b, c;
    Vec3 want;
  } cases[] = {
      {kHalfPi, 0, 0, {1, 3, -2}},
      {0, kHalfPi, 0, {3, 2, -1}},
      {0, 0, kHalfPi, {2, -1, 3}},
  };
  for (const Case& c : cases) {
    // mat3_mul_vec3 takes the vector first and the matrix second.
    expect_vec_near(mat3_mul_vec3({1, 2, 3}, rotation_matrix(c.a, c.b, c.c)), c.want, 1e-6f);
  }
}

TEST(Mat3, SmallTurnUsedByTheRenderer) {
  const Mat3 m = rotation_matrix(0, 0, 0.01f);
  // cos 0.01 ≈ 0.99995 and sin 0.01 ≈ 0.0099998331, with the sine negated in entry 3.
  expect_rows(m, {0.99995f, 0.0099998331f, 0, -0.0099998331f, 0.99995f, 0, -0.0f, -0.0f, 1});
}

TEST(Mat3, CachedRotation) {
  // The cached matrix starts all zero, so every vector maps to zero. This holds only while nothing
  // earlier in the process has called set_rotation.
  expect_vec_eq(rotate_cached({1, 2, 3}), {0, 0, 0});  // before any set_rotation
  set_rotation(0, 0, kHalfPi);
  expect_vec_near(rotate_cached({1, 2, 3}), {2, -1, 3}, 1e-6f);
  const Mat3 m = rotation_matrix(0.3f, -1.2f, 2.0f);
  set_rotation(0.3f, -1.2f, 2.0f);
  // Exact equality: the cached path must reproduce rotation_matrix bit for bit.
  expect_vec_eq(rotate_cached({1, 2, 3}), mat3_mul_vec3({1, 2, 3}, m));
}

TEST(Mat3, MatrixOperations) {
  const Mat3 id = rotation_matrix(0, 0, 0);
  const Mat3 a{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const Mat3 at = mat3_mul_transpose(id, a);
  expect_rows(mat3_mul_transpose(a, id), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // With the identity first, mat3_mul_transpose yields a's transpose; with the identity second, it
  // yields a unchanged.
  expect_rows(at, {1, 4, 7, 2, 5, 8, 3, 6, 9});
  expect_rows(mat3_scale_columns(id, {2, 3, 4}), {2, 0, 0, 0, 3, 0, 0, 0, 4});
  // Each row of the zero matrix is offset by the same vector.
  expect_rows(mat3_offset_rows(Mat3{}, {1, 2, 3}), {1, 2, 3, 1, 2, 3, 1, 2, 3});
  // Row-major: row 1 of a times (1, 0, 0) is a's entry (1, 0).
  EXPECT_EQ(mat3_mul_vec3({1, 0, 0}, a).y, 4.0f);
}

}  // namespace
