// player's command line: the sound to show, --help and --version.
#include <getopt.h>

#include "common/command_line.h"
#include "player/run_player.h"
#include "player/view/png_export.h"
#include "player/view/view_options.h"

namespace {

constexpr int kExitUsage = 2;

void usage(std::FILE* to) {
  std::fputs(
      "usage: player [OPTIONS] [FILE]\n"
      "Plays a sound and scrolls its spectrum across an 80x50 terminal, lowest band\n"
      "(43 Hz) at the bottom, 2.15 kHz at the top, a column per 1/50 s; Escape ends it.\n"
      "\n"
      "Without FILE it plays the piece, plumatide.WAV from this directory (synth\n"
      "writes it), for 60 seconds. FILE is any sound file libsndfile reads (WAV,\n"
      "FLAC, OGG, AIFF, ...) at any rate, shown for as long as it plays; \"-\" reads\n"
      "a WAV stream from standard input, such as 'arecord -f cd -t wav | player -',\n"
      "until it ends (keys still come from the terminal); where it is live, what\n"
      "shows stays at most 200 ms behind what arrives.\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n"
      "      --capture [SOURCE]\n"
      "                 show what a sound source carries instead of a file, and play\n"
      "                 nothing: SOURCE is a sound server's source ('pactl list short\n"
      "                 sources'; SINK.monitor is what the desktop plays there) or a\n"
      "                 capture device's name; the default source without it. Shown\n"
      "                 until Escape, or until the source goes away\n",
      to);
  std::fputs(view_options_help(), to);
}

// After the one line saying what is wrong with the command line.
int try_help(std::FILE* err) {
  std::fputs("Try 'player --help'.\n", err);
  return kExitUsage;
}

}  // namespace

int read_player_command_line(int argc, char** argv, ShowSound& sound, std::FILE* out,
                             std::FILE* err) {
  enum { kVersion = 1000, kCapture };
  static const std::vector<option> kOptions =
      with_view_options({{"help", no_argument, nullptr, 'h'},
                         {"version", no_argument, nullptr, kVersion},
                         {"capture", optional_argument, nullptr, kCapture}});
  bool capture = false;
  const char* source = nullptr;  // --capture=SOURCE
  ViewOptions view;
  std::string why;
  ::opterr = 0;  // the messages are ours
  ::optind = 0;  // 0, not 1: glibc then also forgets a half-read option cluster
  for (;;) {
    // Permuting: options may follow the file name; "--" ends them.
    const int c = ::getopt_long(argc, argv, "h", kOptions.data(), nullptr);
    if (c == -1) break;
    if (is_view_option(c)) {
      if (take_view_option(c, ::optarg, view, why)) continue;
      std::fprintf(err, "player: %s\n", why.c_str());
      return try_help(err);
    }
    switch (c) {
      case 'h':
        usage(out);
        return 0;
      case kVersion:
        std::fprintf(out, "player (plumatide) %s\n", PLUMATIDE_VERSION);
        return 0;
      case kCapture:
        capture = true;
        source = ::optarg;
        continue;
      default:
        if (view_option_lacks_value(::optopt, why)) {
          std::fprintf(err, "player: %s\n", why.c_str());
          return try_help(err);
        }
        say_unknown_option("player", argv, err);
        return try_help(err);
    }
  }
  if (argc - ::optind > 1) {
    std::fputs("player: one sound at a time\n", err);
    return try_help(err);
  }
  if (capture) {
    // The source follows the option, or is its value; neither: the default.
    if (::optind < argc && source != nullptr) {
      std::fputs("player: --capture takes one source\n", err);
      return try_help(err);
    }
    if (!view.given.empty()) {
      std::fprintf(err, "player: %s is not for --capture\n", view.given.c_str());
      return try_help(err);
    }
    sound = ShowSound{::optind < argc ? argv[::optind] : source != nullptr ? source : "",
                      SoundLength::kWhole, true};
    return -1;
  }
  sound = kDemoSound;
  if (::optind < argc) {
    if (argv[::optind][0] == '\0') {
      std::fputs("player: the file name is empty\n", err);
      return try_help(err);
    }
    sound = ShowSound{argv[::optind], SoundLength::kWhole};
  }
  if (!view.given.empty()) {
    // The viewer's options make a picture of a named sound; the show in the
    // terminal does not take them yet.
    if (!check_view_options(view, why)) {
      std::fprintf(err, "player: %s\n", why.c_str());
      return try_help(err);
    }
    if (view.png.empty()) {
      std::fprintf(err, "player: %s is for a picture (--png)\n", view.given.c_str());
      return try_help(err);
    }
    if (sound.length != SoundLength::kWhole) {
      std::fputs("player: --png needs the sound FILE to draw\n", err);
      return try_help(err);
    }
    return export_png(sound.path, view, err);
  }
  return -1;
}
