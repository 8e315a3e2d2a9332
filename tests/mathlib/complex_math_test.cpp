/*
 * Checks the complex and scalar helpers against exact hand-worked results, including how they
 * treat zero divisors, NaN, signed zero and equal components.
 */
#include "mathlib/complex_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159274;  // the library's 32-bit pi

TEST(Complex, Arithmetic) {
  // (1 + 2i)(3 + 4i) = 3 + 10i + 8i² = -5 + 10i.
  const Complex m = complex_mul({1, 2}, {3, 4});
  EXPECT_EQ(m.re, -5);
  EXPECT_EQ(m.im, 10);
  // (1 + 2i)(3 - 4i) / 25 = (11 + 2i) / 25 = 0.44 + 0.08i.
  const Complex d = complex_div({1, 2}, {3, 4});
  EXPECT_DOUBLE_EQ(d.re, 0.44);
  EXPECT_DOUBLE_EQ(d.im, 0.08);
  // (4 + 6i) - (1 + i) = 3 + 5i.
  const Complex s = complex_sub(complex_add({1, 2}, {3, 4}), {1, 1});
  EXPECT_EQ(s.re, 3);
  EXPECT_EQ(s.im, 5);
}

TEST(Complex, DivisionGuardsOnlyExactZero) {
  // A zero divisor gives 0 + 0i, not infinity or NaN.
  const Complex z = complex_div({1, 2}, {0, 0});
  EXPECT_EQ(z.re, 0);
  EXPECT_EQ(z.im, 0);
  // (1e-200)^2 underflows to 0 in the squared magnitude: the guard applies.
  const Complex u = complex_div({1, 0}, {1e-200, 0});
  EXPECT_TRUE(std::isfinite(u.re));
  // A tiny but representable magnitude divides normally.
  EXPECT_DOUBLE_EQ(complex_div({1, 0}, {1e-100, 0}).re, 1e100);
}

TEST(Scalar, Values) {
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"point_distance", point_distance(1, 2, 3, 4, 6, 3), 5},
      {"falloff(0)", falloff(0), 1},
      {"falloff(1)", falloff(1), 0.5f},
      {"falloff(3)", falloff(3), 0.1f},
      {"abs(-2)", abs_value(-2), 2},
      {"max", max_value(1, 2), 2},
      {"min", min_value(1, 2), 1},
      {"max(1, NaN)", max_value(1, NAN), 1},
      {"min(1, NaN)", min_value(1, NAN), 1},
      {"avoid_zero(-0)", avoid_zero(-0.0f), 0.0001f},
      {"avoid_zero(0)", avoid_zero(0.0f), 0.0001f},
      {"avoid_zero(2)", avoid_zero(2), 2},
      {"square", square(-3), 9},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Scalar, NaNAndSignedZero) {
  // abs_value keeps the sign bit of -0.
  EXPECT_TRUE(std::signbit(abs_value(-0.0f)));
  EXPECT_TRUE(std::isnan(max_value(NAN, 1)));
  EXPECT_TRUE(std::isnan(min_value(NAN, 1)));
  EXPECT_TRUE(std::isnan(avoid_zero(NAN)));
}

TEST(Scalar, SeparateComponents) {
  struct Case {
    Vec3 in, want;
  } cases[] = {
      {{1, 1, 1}, {1, 1.001f, 1.002f}}, {{1, 1, 2}, {1, 1.001f, 2}},
      {{1, 2, 1}, {1, 2, 1.002f}},      {{1, 2, 2}, {1, 2, 2}},
      {{2, 1, 1}, {2, 1, 1}},           {{0, 0, 0}, {0, 0.001f, 0.002f}},
  };
  for (const Case& c : cases) {
    const Vec3 got = separate_components(c.in);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, c.want.z);
  }
}

TEST(Scalar, SegmentAngle) {
  struct Case {
    float x2, y2;
    double want;
  } cases[] = {
      {1, 1, kPi / 4}, {-1, 1, 3 * kPi / 4}, {-1, -1, 5 * kPi / 4}, {1, -1, 7 * kPi / 4},
      {0, 1, kPi / 2}, {-1, 0, kPi},         {0, -1, 3 * kPi / 2},  {1, 0, 0},
      {0, 0, 0},       {NAN, 1, 0},          {1, NAN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(segment_angle(0, 0, c.x2, c.y2), static_cast<float>(c.want))
        << "to (" << c.x2 << ", " << c.y2 << ")";
  }
}

}  // namespace
