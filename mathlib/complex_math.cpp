/*
 * Implements the complex arithmetic and float scalar helpers declared in the header. Each float
 * helper widens its arguments to double, computes there and rounds to float once at the end. The
 * functions share no state and call none of each other. complex_div, avoid_zero and
 * separate_components swap in fixed constants for degenerate input, and segment_angle picks a
 * quadrant by comparing the endpoints before taking an arctangent.
 */
#include "mathlib/complex_math.h"

#include <cmath>

namespace {

constexpr double kZeroDenominator = 1e-6;
constexpr float kOne = 1.0f;
constexpr float kAvoidZero = 0.0001f;
constexpr double kSeparateY = 0.001;
constexpr double kSeparateZ = 0.002;
constexpr float kPi = 3.14159274f;  // pi as a 32-bit float, used throughout
constexpr float kHalf = 0.5f;
constexpr float kThree = 3.0f;

}  // namespace

Complex complex_add(Complex a, Complex b) {
  return Complex{a.re + b.re, a.im + b.im};
}

Complex complex_sub(Complex a, Complex b) {
  return Complex{a.re - b.re, a.im - b.im};
}

Complex complex_mul(Complex a, Complex b) {
  return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex complex_div(Complex a, Complex b) {
  double d = b.re * b.re + b.im * b.im;
  // Only an exact zero is replaced; a tiny nonzero d is divided by as it is.
  if (d == 0.0) d = kZeroDenominator;
  return Complex{(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

float point_distance(float x1, float y1, float z1, float x2, float y2, float z2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  const double dz = static_cast<double>(z1) - z2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float falloff(float x) {
  const double xx = x;
  // kOne is promoted to double here. The result lies in (0, 1], for example x = 2 gives 1 / 5 =
  // 0.2, and NaN passes through.
  return static_cast<float>(kOne / (kOne + xx * xx));
}

float abs_value(float x) {
  // -0.0f is not below zero, so it comes back as -0; NaN comes back unchanged.
  return x < 0.0f ? -x : x;
}

float max_value(float a, float b) {
  return b >= a ? b : a;
}

float min_value(float a, float b) {
  return a >= b ? b : a;
}

float avoid_zero(float x) {
  return x == 0.0f ? kAvoidZero : x;
}

Vec3 separate_components(Vec3 v) {
  // z is compared with the original x, not with the adjusted y, so (1, 1, 1) becomes (1, 1.001,
  // 1.002).
  if (v.x == v.y) v.y = static_cast<float>(v.y + kSeparateY);
  if (v.x == v.z) v.z = static_cast<float>(v.z + kSeparateZ);
  return v;
}

float square(float x) {
  return static_cast<float>(static_cast<double>(x) * x);
}

float segment_angle(float x1, float y1, float x2, float y2) {
  // pi is the float value of pi widened to double, so every angle is offset from that value.
  // Example: (0, 0) to (-1, 1) takes the second branch, quarter + (quarter - atan(1)) = 3pi/4; (0,
  // 0) to (1, -1) gives 3pi/2 + pi/4 = 7pi/4.
  const double pi = kPi;
  const double quarter = pi * kHalf;
  double angle = 0.0;
  if (x2 > x1 && y2 > y1) {
    angle = std::atan((static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1));
  } else if (x2 < x1 && y2 > y1) {
    angle = quarter +
            (quarter - std::atan((static_cast<double>(y2) - y1) / (static_cast<double>(x1) - x2)));
  } else if (x2 < x1 && y2 < y1) {
    angle = std::atan((static_cast<double>(y1) - y2) / (static_cast<double>(x1) - x2)) + pi;
  } else if (x2 > x1 && y2 < y1) {
    angle = kThree * pi * kHalf +
            (quarter - std::atan((static_cast<double>(y1) - y2) / (static_cast<double>(x2) - x1)));
  } else if (x2 == x1 && y2 == y1) {
    angle = 0.0;
  } else if (x2 == x1 && y2 > y1) {
    angle = quarter;
  } else if (x2 == x1 && y2 < y1) {
    angle = kThree * pi * kHalf;
  } else if (y2 == y1 && x2 > x1) {
    angle = 0.0;
  } else if (y2 == y1 && x2 < x1) {
    angle = pi;
  }
  // A NaN coordinate fails every comparison above, so angle keeps its initial 0.
  return static_cast<float>(angle);
}
