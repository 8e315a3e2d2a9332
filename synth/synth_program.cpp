#include "synth/synth_program.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "synth/score.h"
#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

namespace {

constexpr const char* kTitle = "Synthe by Morvane for kestrel 2011";

void say(std::FILE* out, const char* line) {
  std::fputs(line, out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

int run_synth(std::FILE* out, std::FILE* err) {
  if (::isatty(::fileno(out))) std::fprintf(out, "\033]2;%s\007", kTitle);
  say(out, "Morvane   SoftSynthe traceur spectral");
  say(out, "Synthe");
  return synthesize(out, err);
}

int synthesize(std::FILE* out, std::FILE* err) {
  // Both buffers start all zero on every run.
  std::fill(std::begin(wav_image.samples), std::end(wav_image.samples), int16_t{0});
  std::fill(std::begin(raw_samples), std::end(raw_samples), int16_t{0});
  fill_wav_header();

  compose_score();
  say(out, "cannale Mono calculer");
  smooth_samples();
  say(out, "Calcule terminer");

  std::string error;
  if (!write_wav(kWavFileName, error)) {
    std::fprintf(err, "synth: cannot write \"%s\": %s\n", kWavFileName, error.c_str());
    std::fflush(err);
    return 1;
  }
  say(out, "fichier generer");
  return 0;
}
