/*
 * Fills the 64×64×64 colour table by brute force: for each colour it measures the distance to all
 * 16 palette entries, picks the nearest and the second-nearest, and stores how the two mix.
 */
#include "support/color_table_reference.h"

#include <cmath>

void build_color_table_reference(ColorTable& table) {
  if (table.ratio.empty()) table = ColorTable::all_zero();
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) {
      for (int b = 0; b < 64; ++b) {
        float d[16];
        for (int p = 0; p < 16; ++p) {
          const double dr = console_palette[p].r - r;
          const double dg = console_palette[p].g - g;
          const double db = console_palette[p].b - b;
          d[p] = static_cast<float>(std::sqrt(dr * dr + dg * dg + db * db));
        }
        float best = 10000.0f;
        int nearest = 0;
        for (int p = 0; p < 16; ++p) {
          // Using >= lets a later palette entry win a tie, so equal distances pick the highest
          // index.
          if (best >= d[p]) {
            best = d[p];
            nearest = p;
          }
        }
        float second_best = 10000.0f;
        int second = 0;
        for (int p = 0; p < 16; ++p) {
          if (p != nearest && second_best >= d[p]) {
            second_best = d[p];
            second = p;
          }
        }
        // Red is the most significant of three 6-bit fields: r=1, g=2, b=3 gives 4096+128+3 =
        // 4227.
        const int i = r * 4096 + g * 64 + b;
        // This is the nearest colour's share: best 1 and second_best 3 give 3/4 = 0.75, and two
        // equally far colours give 0.5.
        table.ratio[i] = static_cast<float>(static_cast<double>(second_best) /
                                            (static_cast<double>(best) + second_best));
        // The nearest index goes in the upper nibble as the background, and the second-nearest is
        // the foreground.
        table.background[i] = nearest << 4;
        table.foreground[i] = second;
      }
    }
  }
}
