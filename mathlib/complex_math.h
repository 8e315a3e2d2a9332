// Complex numbers in double precision, and scalar helpers on 32-bit floats.
//
// The float helpers compute in double and round their result to float once.
#pragma once

#include "mathlib/vec_math.h"

struct Complex {
  double re, im;
};

Complex complex_add(Complex a, Complex b);
Complex complex_sub(Complex a, Complex b);
Complex complex_mul(Complex a, Complex b);
// A squared magnitude of exactly zero is replaced by 1e-6, so dividing a finite
// value by zero gives (0, 0) instead of NaN.
Complex complex_div(Complex a, Complex b);

float point_distance(float x1, float y1, float z1, float x2, float y2, float z2);
// 1 / (1 + x^2)
float falloff(float x);
float abs_value(float x);
// With a NaN argument both return their first argument.
float max_value(float a, float b);
float min_value(float a, float b);
// 0.0001 for +0 and -0, otherwise x (NaN included).
float avoid_zero(float x);
// y gains 0.001 where it equals x, then z gains 0.002 where it equals x, so a
// triangle's vertex never has equal components.
Vec3 separate_components(Vec3 v);
float square(float x);
// Direction of the segment from (x1, y1) to (x2, y2), counter-clockwise from +x
// with y up, in [0, 2pi); 0 for a point or any NaN coordinate.
float segment_angle(float x1, float y1, float x2, float y2);
