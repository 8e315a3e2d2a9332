// The player's 3D toolkit on the terminal: the fractal field turning behind a
// lit sphere and a spinning triangle, shown through the frame resolve in each
// of its fourteen glyph styles in turn (four seconds each). Escape ends it.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "mathlib/vec_math.h"
#include "player/console/cell_shader.h"
#include "player/console/color_table.h"
#include "player/render/default_picture.h"
#include "player/render/resolve.h"
#include "player/terminal/terminal_console.h"
#include "player/toolkit/fractal_field.h"
#include "player/toolkit/rasterizer.h"

namespace {

constexpr const char* kStyleNames[14] = {
    "marks",   "ascii",   "digits", "half block", "triangles",  "shade", "box",
    "accents", "symbols", "arrows", "checker 2",  "checker 10", "word",  "letters"};

// A caption on the top row, white on blue, over the picture.
void caption(const std::string& text) {
  for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kShowSize.columns); ++i) {
    console_frame.glyphs[i] = static_cast<uint8_t>(text[i]);
    console_frame.attributes[i] = 0x1F;
  }
}

}  // namespace

int main() {
  if (!::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "toolkit_demo: standard output is not a terminal\n");
    return 2;
  }
  TerminalConsole console;
  console.init();
  build_color_table();

  const Vec3 corners[3] = {{-12, -9, 0}, {12, -9, 0}, {0, 13, 0}};
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    render_fractal_field(t * 0.6f);

    SphereTable[0] = {22 * std::cos(t), 7 * std::sin(t * 1.3f), 20 + 25 * std::sin(t * 0.7f), 9};
    draw_sphere(0, 1.0f, 0.8f, 0.25f);

    set_rotation(t * 0.9f, t * 0.5f, t * 0.3f);
    const Vec3 place{-18, 2, 10};
    TriangleTable[0] = {vec3_add(rotate_cached(corners[0]), place),
                        vec3_add(rotate_cached(corners[1]), place),
                        vec3_add(rotate_cached(corners[2]), place)};
    draw_triangle(0, 0.25f, 0.9f, 1.0f);

    const CellStyle style = static_cast<CellStyle>(static_cast<int>(t / 4) % 14);
    resolve_frame(style);
    caption(" style " + std::to_string(style) + ": " + kStyleNames[style] + "   (Escape ends) ");
    if (console.present(console_frame)) break;
  }
  console.close();
  return 0;
}
