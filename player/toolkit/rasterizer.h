// A small 3D toolkit for the text console: a depth-tested point plot, and lit
// sphere and triangle rasterizers with one point light, drawing into
// scene_buffer and depth_buffer. A larger depth is nearer; a write wins when
// its depth is at least the stored one.
//
// World: x right, y up, z towards the viewer. A point at depth z is scaled by
// s = (z + focal_distance) / focal_distance and lands at screen column
// x s + 40 and screen height y s + 25 (counted up from the bottom; height k is
// buffer row 50 - k). Columns 0..80 and heights 0..50 are visited, so column
// 80 and row 50, which exist in storage but are never shown, may be written.
#pragma once

#include <cstdint>

#include "mathlib/vec_math.h"

struct Sphere {
  float x, y, z;  // centre
  float radius;
};

struct Triangle {
  Vec3 vertex_a, vertex_b, vertex_c;
};

inline constexpr int kSphereCount = 2002;
inline constexpr int kTriangleCount = 30000;

extern Sphere SphereTable[kSphereCount];
extern Triangle TriangleTable[kTriangleCount];
extern Vec3 light_position;   // (70, 70, 70)
extern float focal_distance;  // 100

// Writes depth and colour at buffer cell (x, y) when depth >= the stored
// depth. x in 0..80 and y in 0..50 are the caller's to keep.
void plot_point(int32_t x, int32_t y, float depth, float r, float g, float b);

// Draws SphereTable[index] lit by light_position, colour (r, g, b) times the
// squared cosine between normal and light.
void draw_sphere(int32_t index, float r, float g, float b);

// Draws TriangleTable[index]. First makes each vertex's components differ
// (separate_components) and writes that back into the table, for good.
void draw_triangle(int32_t index, float r, float g, float b);
