#include "synth/synth_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>

#include "common/quote.h"
#include "common/terminal_title.h"
#include "synth/sample_buffers.h"
#include "synth/score.h"
#include "synth/sound_output.h"
#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

namespace {

constexpr const char* kTitle = "Synthe by Morvane for kestrel 2011";
constexpr char kTitleSet[] = "\033[22;0t\033]2;";  // keeps the terminal's title, then sets ours
constexpr char kTitleBack[] = "\033[23;0t";        // the terminal's own title, from its stack

// The signals that end the process (and the faults) while our title is up:
// each gives the terminal its own title back before the process ends the way
// the signal asks. A signal ignored when synth started stays ignored.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                  SIGABRT};

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The one global: what the handlers write the title to (-1: nothing).
volatile sig_atomic_t title_fd = -1;

void give_title_back(int sig) {
  const int saved_errno = errno;
  if (title_fd >= 0) (void)::write(title_fd, kTitleBack, sizeof kTitleBack - 1);
  title_fd = -1;
  ::raise(sig);  // the action was reset to the default when the handler ran
  errno = saved_errno;
}

// A stop (Ctrl-Z) while the title is up: the terminal gets its own title
// back while synth is stopped, and ours again when it continues.
void stop_without_title(int sig) {
  const int saved_errno = errno;
  const int fd = title_fd;
  if (fd >= 0) (void)::write(fd, kTitleBack, sizeof kTitleBack - 1);
  struct sigaction stop {}, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(sig, &stop, &ours);
  ::raise(sig);  // stops here until continued
  ::sigaction(sig, &ours, nullptr);
  if (fd >= 0) {
    (void)::write(fd, kTitleSet, sizeof kTitleSet - 1);
    (void)::write(fd, kTitle, std::strlen(kTitle));
    (void)::write(fd, "\007", 1);
  }
  errno = saved_errno;
}

// Gives each of the signals the handler (saving what it had in saved), except
// a signal ignored when synth started, which stays ignored.
template <size_t N>
void take_over(const int (&signals)[N], void (*handler)(int), int flags, struct sigaction (&saved)[N]) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  for (size_t i = 0; i < N; ++i) {
    ::sigaction(signals[i], nullptr, &saved[i]);
    if (saved[i].sa_handler != SIG_IGN) ::sigaction(signals[i], &sa, nullptr);
  }
}

template <size_t N>
void give_back(const int (&signals)[N], const struct sigaction (&saved)[N]) {
  for (size_t i = 0; i < N; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

// Sets the title while it lives, and gives the terminal its own back when it
// ends, or when a signal ends the process first.
class WindowTitle {
 public:
  explicit WindowTitle(std::FILE* out) : out_(out) {
    std::fprintf(out_, "%s%s\007", kTitleSet, kTitle);
    std::fflush(out_);
    title_fd = ::fileno(out_);
    take_over(kEndingSignals, give_title_back, SA_RESETHAND | SA_NODEFER, saved_);
    // The stop raised inside the handler is delivered at once; a call it
    // interrupted (opening a pipe that waits for its reader) goes on afterwards.
    take_over(kStopSignals, stop_without_title, SA_NODEFER | SA_RESTART, saved_stops_);
  }
  ~WindowTitle() {
    give_back(kEndingSignals, saved_);
    give_back(kStopSignals, saved_stops_);
    title_fd = -1;
    std::fputs(kTitleBack, out_);
    std::fflush(out_);
  }
  WindowTitle(const WindowTitle&) = delete;
  WindowTitle& operator=(const WindowTitle&) = delete;

 private:
  std::FILE* out_;
  struct sigaction saved_[std::size(kEndingSignals)];
  struct sigaction saved_stops_[std::size(kStopSignals)];
};

// A progress line. Where stdout is closed or full the line is lost; the run,
// and the file, go on.
void say(std::FILE* out, const char* line) {
  std::fputs(line, out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

SynthJob piece_job() {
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

  if (!write_piece(job.path, job.stream, wav_image, error)) {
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
