// player's command line: the sound to show, --help and --version.
#include <getopt.h>

#include "common/command_line.h"
#include "player/run_player.h"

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
      "until it ends (keys still come from the terminal).\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n",
      to);
}

// After the one line saying what is wrong with the command line.
int try_help(std::FILE* err) {
  std::fputs("Try 'player --help'.\n", err);
  return kExitUsage;
}

}  // namespace

int read_player_command_line(int argc, char** argv, ShowSound& sound, std::FILE* out,
                             std::FILE* err) {
  enum { kVersion = 1000 };
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, kVersion},
                                    {nullptr, 0, nullptr, 0}};
  ::opterr = 0;  // the messages are ours
  ::optind = 0;  // 0, not 1: glibc then also forgets a half-read option cluster
  for (;;) {
    // Permuting: options may follow the file name; "--" ends them.
    const int c = ::getopt_long(argc, argv, "h", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        usage(out);
        return 0;
      case kVersion:
        std::fprintf(out, "player (plumatide) %s\n", PLUMATIDE_VERSION);
        return 0;
      default:
        say_unknown_option("player", argv, err);
        return try_help(err);
    }
  }
  if (argc - ::optind > 1) {
    std::fputs("player: one sound at a time\n", err);
    return try_help(err);
  }
  sound = kPieceSound;
  if (::optind < argc) {
    if (argv[::optind][0] == '\0') {
      std::fputs("player: the file name is empty\n", err);
      return try_help(err);
    }
    sound = ShowSound{argv[::optind], SoundLength::kWhole};
  }
  return -1;
}
