// synth's command line: options, the text, and what it refuses.
#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/command_line.h"
#include "common/wav_format.h"
#include "synth/score.h"
#include "synth/synth_program.h"
#include "synth/text_input.h"

namespace {

constexpr int kExitUsage = 2;
constexpr double kTailSeconds = 1.0;      // after the text's last column
constexpr double kLongestSeconds = 180.0;  // the longest sound a text may make
constexpr double kColumnSeconds = 0.1;
// A text this long in bytes cannot fit whatever it holds; it is refused
// before it is laid out.
constexpr size_t kLongestArgument = 64 * 1024;

void usage(std::FILE* to) {
  std::fputs(
      "usage: synth [OPTIONS] [TEXT...]\n"
      "Draws TEXT as straight strokes on a plane of time (a column is 0.1 s) and\n"
      "pitch (a row is 150 Hz), renders every stroke as a sine sweep and writes the\n"
      "sound as a 16-bit mono WAV file at 44100 Hz; a spectrogram shows the text.\n"
      "Words given apart are joined by one space.\n"
      "\n"
      "Without TEXT it writes the piece: 60 seconds of its own line.\n"
      "With TEXT the sound lasts as long as the text needs, plus one second, and at\n"
      "most 180 seconds (about 300 characters).\n"
      "\n"
      "Options:\n"
      "  -o, --output FILE  write FILE (default: plumatide.WAV in this directory)\n"
      "  -h, --help         show this help and exit\n"
      "      --version      show the version and exit\n",
      to);
}

void help(std::FILE* out) {
  usage(out);
  std::string chars;
  int on_line = 0;
  for (char32_t ch : font_characters()) {
    if (ch == U' ') continue;
    if (on_line == 0) chars += "  ";
    chars += printable(ch);
    if (++on_line == 48) {
      chars += '\n';
      on_line = 0;
    }
  }
  if (on_line != 0) chars += '\n';
  std::fprintf(out, "\nThe font draws the space and:\n%s", chars.c_str());
}

int refuse(std::FILE* err, const std::string& why) {
  std::fprintf(err, "synth: %s\n", why.c_str());
  std::fputs("Try 'synth --help' for the characters the font draws.\n", err);
  return kExitUsage;
}

// Seconds of sound for a text whose last column is last_column: to the end
// of that column's tenth of a second, then the tail. The rotation delays a
// stroke by at most 0.13 s, well inside the tail.
double sound_seconds(float last_column) {
  return (static_cast<double>(last_column) + 1.0) * kColumnSeconds + kTailSeconds;
}

// Builds the job for a text, or says why not (exit status kExitUsage).
bool text_job(const std::string& bytes, TextLayout& layout, SynthJob& job, std::string& why) {
  if (bytes.size() > kLongestArgument) {
    why = "the text is too long: " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  std::u32string text;
  if (!decode_text(bytes, text, why)) return false;
  const size_t missing = find_missing_glyph(text);
  if (missing != std::u32string::npos) {
    why = "the font has no glyph for \"" + printable(text[missing]) + "\"";
    char code[64];
    std::snprintf(code, sizeof code, " (U+%04X, character %zu of the text)",
                  static_cast<unsigned>(text[missing]), missing + 1);
    why += code;
    return false;
  }
  if (text.find_first_not_of(U' ') == std::u32string::npos) {
    why = "the text has nothing to draw";
    return false;
  }
  layout = lay_out_text(text);
  const double seconds = sound_seconds(layout.last_columns.back());
  if (seconds > kLongestSeconds) {
    size_t fit = 0;
    while (fit < text.size() && sound_seconds(layout.last_columns[fit]) <= kLongestSeconds) ++fit;
    char what[160];
    std::snprintf(what, sizeof what,
                  "the text is too long: it needs %.1f s of sound and %.0f s is the most; "
                  "its first %zu characters fit",
                  seconds, kLongestSeconds, fit);
    why = what;
    return false;
  }
  // Whole columns of sound, so every length is a whole number of tenths.
  const auto tenths = static_cast<int64_t>(std::ceil(seconds / kColumnSeconds - 1e-9));
  job.strokes = layout.strokes;
  job.samples = tenths * (kSampleRate / 10);
  return true;
}

}  // namespace

int synth_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  enum { kVersion = 1000 };
  static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersion},
                                    {nullptr, 0, nullptr, 0}};
  SynthJob job = piece_job();
  std::string output;
  ::opterr = 0;  // the messages are ours
  ::optind = 0;  // 0, not 1: glibc then also forgets a half-read option cluster
  for (;;) {
    const int c = ::getopt_long(argc, argv, "+o:h", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o':
        output = ::optarg;
        if (output.empty()) {
          std::fputs("synth: the output file name is empty\n", err);
          usage(err);
          return kExitUsage;
        }
        break;
      case 'h':
        help(out);
        return 0;
      case kVersion:
        std::fprintf(out, "synth (plumatide) %s\n", PLUMATIDE_VERSION);
        return 0;
      default:
        if (::optopt == 'o')
          std::fputs("synth: option -o/--output needs a file name\n", err);
        else
          say_unknown_option("synth", argv, err);
        usage(err);
        return kExitUsage;
    }
  }
  if (!output.empty()) job.path = output.c_str();

  TextLayout layout;
  if (::optind < argc) {
    std::string bytes = argv[::optind];
    for (int i = ::optind + 1; i < argc; ++i) bytes += std::string(" ") + argv[i];
    std::string why;
    if (!text_job(bytes, layout, job, why)) return refuse(err, why);
  }
  return run_synth(out, err, job);
}
