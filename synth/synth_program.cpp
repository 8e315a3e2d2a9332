#include "synth/synth_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <string>

#include "common/quote.h"
#include "common/terminal_title.h"
#include "synth/sample_buffers.h"
#include "synth/score.h"
#include "synth/smoothing_filter.h"
#include "synth/sound_output.h"
#include "synth/stroke_renderer.h"
#include "synth/wav_image.h"
#include "synth/wav_output.h"
#include "synth/window_title.h"

namespace {

// A progress line. Where stdout is closed or full the line is lost; the run,
// and the file, go on.
void say(std::FILE* out, const char* line) {
  std::fputs(line, out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

SynthJob default_job() {
  return SynthJob{score_strokes(), kSampleCount, kWavFileName, stdout};
}

int run_synth(std::FILE* out, std::FILE* err, const SynthJob& job) {
  // Where the sound itself goes to standard output (-o /dev/stdout), the lines
  // go to standard error instead, so that none lands in the file.
  struct stat file, stdout_st;
  if (::stat(job.path, &file) == 0 && ::fstat(::fileno(out), &stdout_st) == 0 &&
      file.st_dev == stdout_st.st_dev && file.st_ino == stdout_st.st_ino)
    out = err;
  // The title is set only where the terminal can give its own back at the end.
  std::optional<WindowTitle> title;
  if (::isatty(::fileno(out)) && title_can_be_given_back()) title.emplace(out);
  say(out, "Morvane   SoftSynthe traceur spectral");
  say(out, "Synthe");
  return synthesize(out, err, job);
}

int synthesize(std::FILE* out, std::FILE* err, const SynthJob& job) {
  std::string error;
  SampleBuffers buffers;
  if (!buffers.allocate(error, job.samples)) {
    std::fprintf(err, "synth: cannot allocate the sample buffers: %s\n", error.c_str());
    return 1;
  }
  const std::span<int16_t> raw_samples = buffers.raw_samples();
  const WavImage& wav_image = buffers.wav_image();
  fill_wav_header(wav_image);

  compose_score(job.strokes, raw_samples);
  say(out, "cannale Mono calculer");
  smooth_samples(raw_samples, wav_image);
  say(out, "Calcule terminer");

  if (!write_wav_image(job.path, job.stream, wav_image, error)) {
    std::fprintf(err, "synth: cannot write \"%s\": %s\n", quote_for_terminal(job.path).c_str(),
                 error.c_str());
    std::fflush(err);
    return 1;
  }
  say(out, "fichier generer");
  return 0;
}

std::vector<float> default_sound_samples() {
  SampleBuffers buffers;
  std::string error;
  if (!buffers.allocate(error)) throw std::bad_alloc();
  compose_score(score_strokes(), buffers.raw_samples());
  smooth_samples(buffers.raw_samples(), buffers.wav_image());
  return samples_as_floats(buffers.wav_image().sample_span());
}
