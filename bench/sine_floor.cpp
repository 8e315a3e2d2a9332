// A process that only makes as many sine calls as synth does: the floor that
// the whole synth process is measured against (see synth_process.sh).
#include <cmath>
#include <cstdio>

#include "synth/score.h"
#include "synth/stroke_renderer.h"

int main() {
  double acc = 0;
  for (const Stroke& s : score_strokes()) {
    const StrokePlan p = plan_stroke(s.x1, s.y1, s.x2, s.y2);
    if (!p.sounds) continue;
    for (int64_t i = p.first_sample; i <= p.last_sample; ++i) {
      acc += std::sin(static_cast<double>(i - p.first_sample) * 0.05);
    }
  }
  std::printf("%g\n", acc);
  return 0;
}
