/*
 * Spheres and triangles are drawn the same way: perspective-scale the shape, clamp its screen
 * bounding box, test each cell in the box, and pass the lit colour to write_cell. write_cell turns
 * the height into a buffer row and goes through plot_point, whose depth test decides which shape
 * shows. Depth and the lighting point come from world z, not from projected coordinates. The light
 * and the focal distance are globals that every draw reads.
 */
#include "player/toolkit/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "mathlib/complex_math.h"
#include "player/render/default_picture.h"

Sphere SphereTable[kSphereCount];
Triangle TriangleTable[kTriangleCount];
Vec3 light_position{70.0f, 70.0f, 70.0f};
float focal_distance = 100.0f;

namespace {

constexpr float kCentreColumn = 40.0f;
constexpr float kCentreHeight = 25.0f;
constexpr float kZeroGuard = 0.0001f;
constexpr float kLastColumn = 80.0f;
constexpr float kTopHeight = 50.0f;

// A bounding-box bound on the screen: at most 0 becomes 0, at least limit
// becomes limit, then truncated toward zero. A NaN bound (a shape with a NaN
// coordinate) becomes 0 too: it must never reach the conversion, and every
// cell of such a shape has a NaN depth, which no depth test passes.
int clamp_bound(float v, float limit) {
  // Negative values and NaN both fail v > 0: -3.2 gives 0, 12.9 gives 12 and 80.7 gives 80.
  if (!(v > 0.0f)) return 0;
  if (v >= limit) return static_cast<int>(limit);
  return static_cast<int>(v);
}

struct Box {
  int column_lo, column_hi, height_lo, height_hi;
};

// Each pair is sorted first, so callers may pass either edge first and the box still runs low to
// high.
Box screen_box(float c1, float c2, float h1, float h2) {
  return Box{clamp_bound(std::min(c1, c2), kLastColumn), clamp_bound(std::max(c1, c2), kLastColumn),
             clamp_bound(std::min(h1, h2), kTopHeight), clamp_bound(std::max(h1, h2), kTopHeight)};
}

// Larger z is nearer and grows: z = 0 gives 1, z = 100 gives 2, and z = -100 gives 0, which
// collapses the shape onto the centre.
float perspective(float z) {
  return (z + focal_distance) / focal_distance;
}

// The squared cosine between two directions: both faces lit alike.
float lit(Vec3 normal, Vec3 to_light) {
  const float c = vec3_dot(vec3_normalize(normal), vec3_normalize(to_light));
  return c * c;
}

void write_cell(int i, int k, float depth, float r, float g, float b, float shade) {
  // Height k becomes row 50 - k, so height 0 lands on row 50 and height 50 lands on row 0.
  plot_point(i, static_cast<int>(kTopHeight) - k, depth, r * shade, g * shade, b * shade);
}

}  // namespace

void plot_point(int32_t x, int32_t y, float depth, float r, float g, float b) {
  float& stored = depth_buffer.at(x, y);
  // Equal depths pass the test, so on a tie the later draw wins.
  if (!(depth >= stored)) return;  // NaN never wins
  stored = depth;
  float* c = scene_buffer.at(x, y);
  c[0] = r;
  c[1] = g;
  c[2] = b;
}

void draw_sphere(int32_t index, float r, float g, float b) {
  const Sphere& sp = SphereTable[index];
  const float s = perspective(sp.z);
  const float rs = sp.radius * s;
  const float xs = sp.x * s;
  const float ys = sp.y * s;
  const Box box = screen_box(xs - rs + kCentreColumn, xs + rs + kCentreColumn,
                             ys - rs + kCentreHeight, ys + rs + kCentreHeight);
  for (int i = box.column_lo; i <= box.column_hi; ++i) {
    for (int k = box.height_lo; k <= box.height_hi; ++k) {
      const float dx = static_cast<float>(i) - kCentreColumn - xs;
      const float dy = static_cast<float>(k) - kCentreHeight - ys;
      // Taken with the next steps, dz works out to sqrt(rs^2 - dx^2 - dy^2): rs = 5, dx = 3 and dy
      // = 0 give dz = 4.
      const float h = rs * rs - dx * dx;
      if (h < 0.0f) continue;
      const float w = std::sqrt(h);
      const float h2 = w * w - dy * dy;
      if (h2 < 0.0f) continue;
      const float dz = std::sqrt(h2);
      const float depth = sp.z + dz;
      // The surface point in screen-centred units, with its depth as z.
      const Vec3 point{static_cast<float>(i) - kCentreColumn, static_cast<float>(k) - kCentreHeight,
                       depth};
      // (dx, dy, dz) points outwards from the centre; the squared cosine in lit makes its sign
      // unimportant.
      const float shade = lit(Vec3{dx, dy, dz}, vec3_sub(light_position, point));
      write_cell(i, k, depth, r, g, b, shade);
    }
  }
}

void draw_triangle(int32_t index, float r, float g, float b) {
  Triangle& tri = TriangleTable[index];
  tri.vertex_a = separate_components(tri.vertex_a);
  tri.vertex_b = separate_components(tri.vertex_b);
  tri.vertex_c = separate_components(tri.vertex_c);
  const Vec3 v[3] = {tri.vertex_a, tri.vertex_b, tri.vertex_c};

  const Vec3 e1 = vec3_sub(v[1], v[0]);
  const Vec3 e2 = vec3_sub(v[2], v[0]);
  // The normal is e1 × e2. Because lit squares the cosine, the winding order of the vertices does
  // not change the shade.
  const Vec3 normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e2.z * e1.x,
                    e1.x * e2.y - e1.y * e2.x};

  float X[3], Y[3];
  for (int j = 0; j < 3; ++j) {
    const float s = perspective(v[j].z);
    X[j] = v[j].x * s;
    Y[j] = v[j].y * s;
  }
  // X[0] is divided by when w0 is found, so a zero there is nudged before F, D and G use it.
  if (X[0] == 0.0f) X[0] = kZeroGuard;
  const float F = X[2] * Y[0] - Y[2] * X[0];
  float D = X[0] * Y[1] - X[1] * Y[0];
  float G = (X[0] - X[2]) * D + (X[0] - X[1]) * F;  // from D before its guard
  if (G == 0.0f) G = kZeroGuard;
  if (D == 0.0f) D = kZeroGuard;

  const Box box = screen_box(
      std::min({X[0], X[1], X[2]}) + kCentreColumn, std::max({X[0], X[1], X[2]}) + kCentreColumn,
      std::min({Y[0], Y[1], Y[2]}) + kCentreHeight, std::max({Y[0], Y[1], Y[2]}) + kCentreHeight);
  for (int i = box.column_lo; i <= box.column_hi; ++i) {
    for (int k = box.height_lo; k <= box.height_hi; ++k) {
      const float c = static_cast<float>(i) - kCentreColumn;
      const float e = static_cast<float>(k) - kCentreHeight;
      // Barycentric weights of (c, e) against the projected vertices, adding up to 100.
      const float t = e * X[0] - Y[0] * c;
      const float w2 = ((X[1] - X[0]) * t + (X[0] - c) * D) * 100.0f / G;
      const float w1 = (F * w2 + 100.0f * t) / D;
      const float w0 = -(X[1] * w1 + X[2] * w2 - 100.0f * c) / X[0];
      const auto inside = [](float w) { return w >= 0.0f && w <= 100.0f; };
      // The bounds are inclusive, so cells on an edge or a vertex are drawn.
      if (!inside(w2) || !inside(w1) || !inside(w0)) continue;
      // Depth and the lighting point are interpolated from the unprojected vertices.
      const float depth = (w0 * v[0].z + w1 * v[1].z + w2 * v[2].z) / 100.0f;
      const Vec3 point{(w0 * v[0].x + w1 * v[1].x + w2 * v[2].x) / 100.0f,
                       (w0 * v[0].y + w1 * v[1].y + w2 * v[2].y) / 100.0f, depth};
      write_cell(i, k, depth, r, g, b, lit(normal, vec3_sub(light_position, point)));
    }
  }
}
