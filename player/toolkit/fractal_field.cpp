/*
 * Every visible cell is taken as a point of the complex plane, pushed through two steps of a map
 * whose constants A, B and C move with t, and turned into one grey level written to all three
 * channels of scene_buffer. Three colour-like channels come from the end point's coordinates and
 * length, each scaled by falloff of the end point multiplied by the cell's own start, and are then
 * folded into a single grey through 1 / (w^4 + 1).
 */
#include "player/toolkit/fractal_field.h"

#include <cmath>

#include "mathlib/complex_math.h"
#include "player/render/default_picture.h"

namespace {

// Fifteen cells make one unit, with the origin at column 40 and row 25: cell (55, 25) starts at z
// = 1 + 0i, and cell (40, 10) at z = 0 - 1i.
constexpr double kCellsPerUnit = 15.0;
constexpr double kCentreColumn = 40.0;
constexpr double kCentreRow = 25.0;

// One guarded step: z - C (z^5 + A) / ((z + z^4) B). Where the denominator is
// exactly zero the quotient is zero and z stays.
Complex step(Complex z, Complex a, Complex b, Complex c) {
  const Complex z2 = complex_mul(z, z);
  const Complex z4 = complex_mul(z2, z2);
  const Complex z5 = complex_mul(z4, z);
  const Complex f = complex_add(z5, a);
  const Complex g = complex_mul(complex_add(z, z4), b);
  return complex_sub(z, complex_mul(complex_div(f, g), c));
}

}  // namespace

void render_fractal_field(float t) {
  const double phase = t;
  // At t = 0 the constants are A = -1 + 0i, B = 5 + 1i and C = 5 + 4i, since cos(0 + sin 0) = 1.
  const Complex a{-1.0, std::sin(phase)};
  const Complex b{5.0, std::cos(phase)};
  const Complex c{5.0, 3.0 + std::cos(phase + std::sin(phase * 0.5))};
  const FrameSize visible = scene_buffer.visible();
  for (int x = 0; x < visible.columns; ++x) {
    const float u = static_cast<float>((x - kCentreColumn) / kCellsPerUnit);
    for (int y = 0; y < visible.rows; ++y) {
      const double v = (y - kCentreRow) / kCellsPerUnit;  // downwards on the screen
      const float vf = static_cast<float>(v);
      Complex z{u, v};
      // Both steps use the same constants, so each cell depends only on its own start and on t.
      z = step(step(z, a, b, c), a, b, c);
      const float re = static_cast<float>(z.re);
      const float im = static_cast<float>(z.im);
      const double ar = re, bi = im;
      const float m = static_cast<float>(std::sqrt(ar * ar + bi * bi));
      // Each of c0, c1 and c2 is (a sine or cosine + 2) / 3, so each lies in [1/3, 1] before the
      // falloff scales it.
      const float c0 = static_cast<float>((std::cos(2 * ar) + 2) / 3);
      const float c1 = static_cast<float>(
          (std::sin(std::sin(static_cast<double>(m)) + std::sin(ar) + std::cos(bi)) + 2) / 3);
      const float c2 = static_cast<float>((std::sin(2 * bi) + 2) / 3);
      // The end point scaled by the cell's own starting point.
      const double su = ar * u, sv = bi * vf;
      const float r = static_cast<float>(std::sqrt(su * su + sv * sv));
      const double s = falloff(r);
      const float k0 = static_cast<float>(c0 * s);
      const float k1 = static_cast<float>(c1 * s);
      const float k2 = static_cast<float>(c2 * s);
      // The factor of 3 keeps w in [-3, 3], so w^4 lies in [0, 81]: w = 0 gives grey 1, and w = ±3
      // gives 1/82.
      const float w =
          static_cast<float>(3 * std::cos(10 * (static_cast<double>(k0) + k1 + k2) / 3));
      const double w2 = static_cast<double>(w) * w;
      const float grey = static_cast<float>(1 / (w2 * w2 + 1));
      float* cell = scene_buffer.at(x, y);
      cell[0] = cell[1] = cell[2] = grey;
    }
  }
}
