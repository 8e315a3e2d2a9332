#include "synth/synth_program.h"

#include <unistd.h>

#include <string>

#include "common/quote.h"
#include "common/terminal_title.h"
#include "synth/sample_buffers.h"
#include "synth/score.h"
#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

namespace {

constexpr const char* kTitle = "Synthe by Morvane for kestrel 2011";

// A progress line. Where stdout is closed or full the line is lost; the run,
// and the file, go on.
void say(std::FILE* out, const char* line) {
  std::fputs(line, out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

SynthJob piece_job() {
  return SynthJob{score_strokes(), kSampleCount, kWavFileName};
}

int run_synth(std::FILE* out, std::FILE* err, const SynthJob& job) {
  // The title is set only where the terminal can give its own back at the end.
  const bool title = ::isatty(::fileno(out)) && title_can_be_given_back();
  if (title) std::fprintf(out, "\033[22;0t\033]2;%s\007", kTitle);
  say(out, "Morvane   SoftSynthe traceur spectral");
  say(out, "Synthe");
  const int status = synthesize(out, err, job);
  if (title) {
    std::fputs("\033[23;0t", out);
    std::fflush(out);
  }
  return status;
}

int synthesize(std::FILE* out, std::FILE* err, const SynthJob& job) {
  std::string error;
  if (!allocate_sample_buffers(error, job.samples)) {
    std::fprintf(err, "synth: cannot allocate the sample buffers: %s\n", error.c_str());
    return 1;
  }
  fill_wav_header();

  compose_score(job.strokes);
  say(out, "cannale Mono calculer");
  smooth_samples();
  say(out, "Calcule terminer");

  if (!write_wav(job.path, error)) {
    std::fprintf(err, "synth: cannot write \"%s\": %s\n", quote_for_terminal(job.path).c_str(),
                 error.c_str());
    std::fflush(err);
    return 1;
  }
  say(out, "fichier generer");
  return 0;
}
