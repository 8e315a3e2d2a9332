// synth's command line: options, the text, and what it refuses.
#include <getopt.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/command_line.h"
#include "common/wav_format.h"
#include "synth/custom_sound.h"
#include "synth/score.h"
#include "synth/stroke_font.h"
#include "synth/synth_program.h"
#include "synth/text_input.h"

namespace {

constexpr int kExitUsage = 2;
constexpr double kLongestSeconds = 180.0;  // the longest sound a text may make
// A text this long in bytes cannot fit whatever it holds; it is refused
// before it is laid out.
constexpr size_t kLongestArgument = 64 * 1024;

void usage(std::FILE* to) {
  std::fputs(
      "usage: synth [OPTIONS] [TEXT...]\n"
      "       synth [OPTIONS] --image PICTURE\n"
      "Draws TEXT as straight strokes on a plane of time (a column is 0.1 s) and\n"
      "pitch (a row is 150 Hz), renders every stroke as a sine sweep and writes the\n"
      "sound; a spectrogram shows the text. Words given apart are joined by one\n"
      "space; options may stand anywhere among them, and '--' ends the options.\n"
      "\n"
      "Without TEXT or options it writes the piece: 60 seconds of its own line, as a\n"
      "16-bit mono WAV file at 44100 Hz, and prints its five lines. A text lasts as\n"
      "long as it needs, plus one second, and at most 180 seconds; it and a picture\n"
      "print one line on standard error naming the file written.\n"
      "\n"
      "Options:\n"
      "  -o, --output FILE     write FILE (default: plumatide.WAV in this directory);\n"
      "                        its name chooses the format: .flac, .ogg (Vorbis),\n"
      "                        else WAV (16-bit); '-' streams a WAV to standard output\n"
      "  -q, --quiet           print nothing when all goes well\n"
      "      --range LOW:HIGH  the band in Hz, up to half the rate (default 150:1950)\n"
      "      --column SECONDS  the length of a column of the text (default 0.1)\n"
      "      --rate HZ         the output's sample rate (default 44100)\n"
      "      --image PICTURE   a PNG or JPEG picture instead of a text: rows are\n"
      "                        frequencies (top high), columns time, brightness\n"
      "                        loudness; transparent is silent\n"
      "      --duration SECONDS  the picture's length (default 10)\n"
      "      --scale lin|log   the picture's rows evenly in Hz or in pitch (default lin)\n"
      "      --contrast DB     how far below white the darkest grey is (default 50);\n"
      "                        black is silent\n"
      "      --mix SONG        write the text or picture into a copy of SONG (its\n"
      "                        rate and channels kept, lengthened if the mark is longer)\n"
      "      --level DB        the mark's level relative to the song's (default -20)\n"
      "  -h, --help            show this help and exit\n"
      "      --version         show the version and exit\n",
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
  // Both refusals of a text end here with exit status 2, pointing to --help because help lists
  // every character the font draws.
  std::fprintf(err, "synth: %s\n", why.c_str());
  std::fputs("Try 'synth --help' for the characters the font draws.\n", err);
  return kExitUsage;
}

// Lays the text out, or says why not (exit status kExitUsage).
bool text_layout(const std::string& bytes, double column_seconds, TextLayout& layout,
                 std::string& why) {
  // Only the raw byte count is checked, before decoding, so an oversized argument is never decoded
  // or laid out.
  if (bytes.size() > kLongestArgument) {
    why = "the text is too long: " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  std::u32string text;
  if (!decode_text(bytes, text, why)) return false;
  // missing is a 0-based index into the decoded text; the message gives it 1-based, so a missing
  // first character reads "character 1", and %04X pads the code to at least four hex digits.
  const size_t missing = find_missing_glyph(text);
  if (missing != std::u32string::npos) {
    why = "the font has no glyph for \"" + printable(text[missing]) + "\"";
    char code[64];
    std::snprintf(code, sizeof code, " (U+%04X, character %zu of the text)",
                  static_cast<unsigned>(text[missing]), missing + 1);
    why += code;
    return false;
  }
  // This catches both an empty text and one made only of spaces, since spaces have no glyph and
  // draw nothing.
  if (text.find_first_not_of(U' ') == std::u32string::npos) {
    why = "the text has nothing to draw";
    return false;
  }
  layout = lay_out_text(text);
  // The earlier check guarantees a non-space character, so back() is the last column of the final
  // character, and the whole text's length is judged from it.
  const double seconds = stroke_seconds(layout.last_columns.back(), column_seconds);
  if (seconds > kLongestSeconds) {
    // fit counts the leading characters whose last column still ends within 180 s. The loop stops
    // at the first that does not, so it reads last_columns at one index per character of text.
    size_t fit = 0;
    while (fit < text.size() &&
           stroke_seconds(layout.last_columns[fit], column_seconds) <= kLongestSeconds)
      ++fit;
    char what[160];
    std::snprintf(what, sizeof what,
                  "the text is too long: it needs %.1f s of sound and %.0f s is the most; "
                  "its first %zu characters fit",
                  seconds, kLongestSeconds, fit);
    why = what;
    return false;
  }
  return true;
}

// The write function of the cookie stream claims every byte as written, so writes to it never fail
// and nothing is kept.
ssize_t discard(void*, const char*, size_t size) {
  return static_cast<ssize_t>(size);
}

// Where -q sends the default sound's lines: a stream that keeps nothing and has no
// descriptor, so it is taken neither for a terminal (no title) nor for the
// file written (as /dev/null would be by "-q -o /dev/null").
std::FILE* discarding_stream() {
  // No cookie is needed because discard ignores it; the null read, seek and close functions leave
  // those operations undefined for this write-only stream.
  return ::fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, discard, nullptr, nullptr});
}

// A bad command line: one line saying why, and where to look.
int bad_usage(std::FILE* err, const std::string& why) {
  // Unlike refuse, the hint names no characters, since the fault lies in an option, not in the
  // text.
  std::fprintf(err, "synth: %s\nTry 'synth --help'.\n", why.c_str());
  return kExitUsage;
}

// A number of the command line: all of the argument, finite, within [low, high].
bool number(const char* arg, double low, double high, double& value) {
  // strtod sets errno only on failure, so it is cleared first; end != arg refuses an argument with
  // no number, *end == '\0' refuses trailing text such as "0.1s", errno catches out-of-range
  // values, and isfinite refuses "inf" and "nan", which strtod accepts.
  char* end = nullptr;
  errno = 0;
  value = std::strtod(arg, &end);
  return end != arg && *end == '\0' && errno == 0 && std::isfinite(value) && value >= low &&
         value <= high;
}

// The split is at the first colon, so "150:1950" gives 150 and 1950, while "150:" or "1:2:3" fails
// in number; equal ends fail low < high.
bool band(const char* arg, double& low, double& high) {
  const char* colon = std::strchr(arg, ':');
  if (colon == nullptr) return false;
  const std::string first(arg, colon);
  return number(first.c_str(), 0.0, 1e6, low) && number(colon + 1, 0.0, 1e6, high) && low < high;
}

}  // namespace

int synth_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Values from 1000 up cannot collide with the short option letters 'o', 'q' and 'h' that
  // getopt_long also returns.
  enum {
    kVersion = 1000,
    kImage,
    kRange,
    kColumn,
    kDuration,
    kScale,
    kContrast,
    kMix,
    kLevel,
    kRate,
  };
  // getopt_long needs the table to end with an all-null entry.
  static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersion},
                                    {"image", required_argument, nullptr, kImage},
                                    {"range", required_argument, nullptr, kRange},
                                    {"column", required_argument, nullptr, kColumn},
                                    {"duration", required_argument, nullptr, kDuration},
                                    {"scale", required_argument, nullptr, kScale},
                                    {"contrast", required_argument, nullptr, kContrast},
                                    {"mix", required_argument, nullptr, kMix},
                                    {"level", required_argument, nullptr, kLevel},
                                    {"rate", required_argument, nullptr, kRate},
                                    {nullptr, 0, nullptr, 0}};
  SynthJob job = default_job();
  CustomSoundRequest request;
  request.output = kWavFileName;
  request.stream = out;
  // Options that make a custom sound instead of the default one, and those that
  // only a picture, a text or a mix take (named for the message).
  bool custom = false;
  // Each holds the long name of the last option of its kind that was given, or stays empty. The
  // checks after the loop use them in their messages.
  std::string picture_only, strokes_only, mix_only;
  ::opterr = 0;  // the messages are ours
  ::optind = 0;  // 0, not 1: glibc then also forgets a half-read option cluster
  for (;;) {
    // getopt_long fills index only for a long option, so it starts at -1 to leave name empty for
    // -o, -q and -h.
    int index = -1;
    // Permuting: options may stand after the words of the text.
    const int c = ::getopt_long(argc, argv, "o:qh", kOptions, &index);
    if (c == -1) break;
    const char* arg = ::optarg;
    // name is read only by the long-only options --column, --duration, --scale, --contrast and
    // --level.
    const std::string name = index >= 0 ? std::string("--") + kOptions[index].name : "";
    double value = 0.0;
    switch (c) {
      case 'o':
        // For a required_argument option getopt_long always supplies optarg, so only an empty
        // string needs refusing.
        if (*arg == '\0') return bad_usage(err, "the output file name is empty");
        request.output = arg;
        break;
      case 'q':
        request.quiet = true;
        break;
      case 'h':
        help(out);
        return 0;
      case kVersion:
        std::fprintf(out, "synth (plumatide) %s\n", PLUMATIDE_VERSION);
        return 0;
      case kImage:
        if (*arg == '\0') return bad_usage(err, "the picture file name is empty");
        request.image = arg;
        custom = true;
        break;
      case kRange:
        if (!band(arg, request.low_hz, request.high_hz))
          return bad_usage(err,
                           "--range wants LOW:HIGH in Hz, LOW below HIGH, not " + quoted_name(arg));
        custom = true;
        break;
      case kColumn:
        if (!number(arg, 0.001, 10.0, request.column_seconds))
          return bad_usage(err, "--column wants seconds from 0.001 to 10, not " + quoted_name(arg));
        custom = true;
        strokes_only = name;
        break;
      // --duration does not set custom by itself: it is refused later unless --image, which does
      // set it, is also given.
      case kDuration:
        if (!number(arg, 0.01, kLongestCustomSeconds, request.picture_seconds))
          return bad_usage(err,
                           "--duration wants seconds from 0.01 to 600, not " + quoted_name(arg));
        picture_only = name;
        break;
      case kScale:
        if (std::strcmp(arg, "lin") != 0 && std::strcmp(arg, "log") != 0)
          return bad_usage(err, "--scale wants lin or log, not " + quoted_name(arg));
        request.log_scale = std::strcmp(arg, "log") == 0;
        picture_only = name;
        break;
      case kContrast:
        if (!number(arg, 1.0, 200.0, request.contrast_db))
          return bad_usage(err, "--contrast wants dB from 1 to 200, not " + quoted_name(arg));
        picture_only = name;
        break;
      case kMix:
        if (*arg == '\0') return bad_usage(err, "the song's file name is empty");
        request.mix = arg;
        custom = true;
        break;
      case kLevel:
        if (!number(arg, -120.0, 40.0, request.level_db))
          return bad_usage(err, "--level wants dB from -120 to 40, not " + quoted_name(arg));
        mix_only = name;
        break;
      // The range check comes first, so the whole-number test and the cast to int see only values
      // from 1000 to 384000; "44100.5" is refused here.
      case kRate:
        if (!number(arg, 1000.0, 384000.0, value) || value != std::floor(value))
          return bad_usage(err,
                           "--rate wants whole Hz from 1000 to 384000, not " + quoted_name(arg));
        request.rate = static_cast<int>(value);
        custom = true;
        break;
      // getopt_long returns '?' both for an unknown option and for a missing value. For a known
      // option missing its value, optopt holds its val and the loop finds its name; otherwise the
      // option is reported as unknown.
      default:
        // An option that wants a value and was given none.
        for (const option& o : kOptions)
          if (::optopt != 0 && o.val == ::optopt && o.has_arg == required_argument)
            return bad_usage(err, std::string("option --") + o.name + " needs a value");
        say_unknown_option("synth", argv, err);
        std::fputs("Try 'synth --help'.\n", err);
        return kExitUsage;
    }
  }
  // Because getopt_long permuted argv, every word left from optind on belongs to the text,
  // wherever it stood among the options.
  const bool has_text = ::optind < argc;
  // These cross-checks run only after all options are read, since options may come in any order.
  if (has_text && !request.image.empty()) return bad_usage(err, "a text or a picture, not both");
  if (!picture_only.empty() && request.image.empty())
    return bad_usage(err, picture_only + " is for a picture (--image)");
  if (!strokes_only.empty() && !request.image.empty())
    return bad_usage(err, strokes_only + " is for a text, not a picture");
  if (!mix_only.empty() && request.mix.empty())
    return bad_usage(err, mix_only + " is for a mix (--mix)");
  if (request.log_scale && request.low_hz <= 0.0)
    return bad_usage(err, "--scale log needs a band whose LOW is above 0 Hz");
  if (request.rate != 0 && !request.mix.empty())
    return bad_usage(err, "--rate cannot change a song's rate (--mix keeps it)");

  if (has_text) {
    // The words are joined with one space each, so "synth hello -q world" draws "hello world".
    std::string bytes = argv[::optind];
    for (int i = ::optind + 1; i < argc; ++i) bytes += std::string(" ") + argv[i];
    std::string why;
    TextLayout layout;
    if (!text_layout(bytes, request.column_seconds, layout, why)) return refuse(err, why);
    request.strokes = layout.strokes;
    // The sound's length follows the final character's last column, the same value text_layout
    // checked against 180 s.
    request.last_column = layout.last_columns.back();
    return make_custom_sound(request, err);
  }
  // Options such as --range or --rate without a text replay the score's own line, placed as asked.
  if (custom) {
    // The score's line, placed as asked.
    request.strokes = score_strokes();
    // last_column takes the largest x over both ends of every stroke, beginning from the request's
    // own initial value.
    for (const Stroke& s : request.strokes)
      request.last_column = std::max({request.last_column, s.x1, s.x2});
    return make_custom_sound(request, err);
  }
  // The default sound, its file image byte for byte; its lines go to stderr
  // when stdout carries the sound, and nowhere with -q.
  job.path = request.output.c_str();
  job.stream = out;
  // With "-" the sound itself goes to standard output, so the lines move to standard error.
  std::FILE* lines = request.output == "-" ? err : out;
  std::FILE* none = request.quiet ? discarding_stream() : nullptr;
  const int status = run_synth(none != nullptr ? none : lines, err, job);
  // Only the discarding stream opened here is closed; out and err belong to the caller.
  if (none != nullptr) std::fclose(none);
  return status;
}
