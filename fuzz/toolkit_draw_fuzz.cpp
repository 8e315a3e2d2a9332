// Fuzzes the 3D toolkit's drawing entry points with shape records read from
// the input: any float bit pattern (NaN, infinities, huge, negative, subnormal)
// in spheres, triangles, points and the fractal phase, then shaded in any
// of the fourteen styles.
// Every call must stay inside the buffers and free of undefined behaviour.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "player/console/cell_shader.h"
#include "player/render/default_picture.h"
#include "player/toolkit/fractal_field.h"
#include "player/toolkit/rasterizer.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;

  bool has(size_t n) const { return size >= n; }
  uint8_t byte() {
    const uint8_t b = *data;
    ++data;
    --size;
    return b;
  }
  float real() {
    float f;
    std::memcpy(&f, data, sizeof f);
    data += sizeof f;
    size -= sizeof f;
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  while (in.has(1)) {
    const uint8_t op = in.byte();
    switch (op % 5) {
      case 0: {  // a sphere record, drawn
        if (!in.has(7 * sizeof(float))) return 0;
        Sphere& s = SphereTable[op % kSphereCount];
        s = Sphere{in.real(), in.real(), in.real(), in.real()};
        draw_sphere(op % kSphereCount, in.real(), in.real(), in.real());
        break;
      }
      case 1: {  // a triangle record, drawn
        if (!in.has(12 * sizeof(float))) return 0;
        Triangle& t = TriangleTable[op];
        for (Vec3* v : {&t.vertex_a, &t.vertex_b, &t.vertex_c})
          *v = Vec3{in.real(), in.real(), in.real()};
        draw_triangle(op, in.real(), in.real(), in.real());
        break;
      }
      case 2: {  // a point: the cell is the caller's to keep in range, the rest is not
        if (!in.has(2 + 4 * sizeof(float))) return 0;
        const int x = in.byte() % (kShowSize.columns + 1);
        const int y = in.byte() % (kShowSize.rows + 1);
        plot_point(x, y, in.real(), in.real(), in.real(), in.real());
        break;
      }
      case 3: {  // the fractal field at any phase
        if (!in.has(sizeof(float))) return 0;
        render_fractal_field(in.real());
        break;
      }
      case 4:  // shades what was drawn in one of the fourteen styles
        for (int y = 0; y < kShowSize.rows; ++y) {
          for (int x = 0; x < kShowSize.columns; ++x) {
            const float* c = scene_buffer.at(x, y);
            shade_cell(x + kShowSize.columns * y, c[0], c[1], c[2], op / 5 % 14);
          }
        }
        break;
    }
  }
  return 0;
}
