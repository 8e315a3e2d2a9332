// player's command line: the sound to show, --help and --version.
#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "common/command_line.h"
#include "common/quote.h"
#include "player/run_player.h"
#include "player/view/option_text.h"
#include "player/view/png_export.h"
#include "player/view/sound_facts.h"
#include "player/view/view_options.h"

namespace {

// Exit status for any malformed command line, returned through try_help.
constexpr int kExitUsage = 2;

void usage(std::FILE* to) {
  std::fputs(
      "usage: player [OPTIONS] [FILE]\n"
      "Plays a sound and scrolls its spectrum from right to left, a column per\n"
      "1/50 s; Escape ends it.\n"
      "\n"
      "Without FILE it plays the piece, plumatide.WAV from this directory (synth\n"
      "writes it), for 60 seconds in an 80x50 terminal, lowest band (43 Hz) at the\n"
      "bottom, 2.15 kHz at the top. FILE is any sound file libsndfile reads (WAV,\n"
      "FLAC, OGG, AIFF, ...) at any rate, shown for as long as it plays over the\n"
      "whole terminal (two rows a cell where it has the half blocks, from 20x8\n"
      "up), with a status line at the bottom; \"-\" reads a WAV stream from\n"
      "standard input, such as 'arecord -f cd -t wav | player -', until it ends\n"
      "(keys still come from the terminal); where it is live, what shows stays at\n"
      "most 200 ms behind what arrives.\n"
      "\n"
      "Options:\n"
      "  -h, --help       show this help and exit\n"
      "      --version    show the version and exit\n"
      "      --no-status  no status line under a FILE's picture\n"
      "      --speed N    columns a second for a FILE (default 50)\n"
      "      --colors 16|256|24bit\n"
      "                   the colours the terminal shows, for a smooth --palette\n"
      "                   (default: 24bit where COLORTERM says truecolor or 24bit,\n"
      "                   256 where TERM's terminfo entry has 256 colours or more,\n"
      "                   else the 16 console colours)\n"
      "      --capture [SOURCE]\n"
      "                   show what a sound source carries instead of a file, and\n"
      "                   play nothing: SOURCE is a sound server's source ('pactl\n"
      "                   list short sources'; SINK.monitor is what the desktop\n"
      "                   plays there) or a capture device's name; the default\n"
      "                   source without it. Shown until Escape, or until the\n"
      "                   source goes away\n",
      to);
  // The view options' own help text follows the player's on the same stream.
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
  // The view settings read here are discarded; the caller gets only the sound and the return code.
  PlayerView view;
  return read_player_command_line(argc, argv, sound, view, out, err);
}

// Returns -1 when the show should go on, with sound and shown filled in. Otherwise it returns an
// exit status: 0 after help or version, kExitUsage on any error, or export_png's result.
int read_player_command_line(int argc, char** argv, ShowSound& sound, PlayerView& shown,
                             std::FILE* out, std::FILE* err) {
  // The long-only codes start at 1000, above every single-byte option character such as 'h'.
  enum { kVersion = 1000, kCapture, kNoStatus, kSpeed, kColors };
  // Static, so the list from with_view_options is built on the first call and kept for later
  // calls.
  static const std::vector<option> kOptions = with_view_options(
      {{"help", no_argument, nullptr, 'h'},
       {"version", no_argument, nullptr, kVersion},
       {"capture", optional_argument, nullptr, kCapture},
       {"no-status", no_argument, nullptr, kNoStatus},
       {"speed", required_argument, nullptr, kSpeed},
       {"colors", required_argument, nullptr, kColors}});
  bool capture = false;
  const char* source = nullptr;  // --capture=SOURCE
  ViewOptions view;
  std::string why;
  // Only the first player viewer option is recorded, so a later error names the earliest one
  // given.
  std::string viewer_option;  // the first option of the viewer in the terminal given
  ::opterr = 0;  // the messages are ours
  ::optind = 0;  // 0, not 1: glibc then also forgets a half-read option cluster
  for (;;) {
    // Permuting: options may follow the file name; "--" ends them.
    const int c = ::getopt_long(argc, argv, "h", kOptions.data(), nullptr);
    if (c == -1) break;
    // View options are handed to take_view_option before the switch, so the switch sees only the
    // player's own codes.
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
      case kNoStatus:
        shown.status_line = false;
        if (viewer_option.empty()) viewer_option = "--no-status";
        continue;
      case kSpeed:
        // The accepted range is 1 to 1000, so "--speed 0" or a non-number ends here with the usage
        // status.
        if (!parse_number(::optarg, 1.0, 1000.0, shown.columns_per_second)) {
          std::fprintf(err, "player: %s\n",
                       option_complaint("--speed", "columns per second, 1 to 1000", ::optarg).c_str());
          return try_help(err);
        }
        if (viewer_option.empty()) viewer_option = "--speed";
        continue;
      case kColors: {
        ColorDepth depth{};
        if (!parse_color_depth(::optarg, depth, why)) {
          std::fprintf(err, "player: %s\n", why.c_str());
          return try_help(err);
        }
        shown.colors = depth;
        if (viewer_option.empty()) viewer_option = "--colors";
        continue;
      }
      default:
        // With opterr cleared, a long option missing its required value also lands in default,
        // with optopt set to that option's code.
        if (optopt == kSpeed || optopt == kColors) {
          std::fprintf(err, "player: option --%s needs a value\n",
                       optopt == kSpeed ? "speed" : "colors");
          return try_help(err);
        }
        if (view_option_lacks_value(::optopt, why)) {
          std::fprintf(err, "player: %s\n", why.c_str());
          return try_help(err);
        }
        // Anything not handled above is reported as unknown.
        say_unknown_option("player", argv, err);
        return try_help(err);
    }
  }
  // After permuting, argv[optind] onward holds only operands, and more than one is refused.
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
    if (!view.png.empty() || view.width > 0) {
      std::fputs("player: --png draws a FILE, not what --capture shows\n", err);
      return try_help(err);
    }
    if (!view.given.empty() && !check_view_options(view, why)) {
      std::fprintf(err, "player: %s\n", why.c_str());
      return try_help(err);
    }
    // The operand comes first, then the option's value, and else an empty string for the default
    // source; the third field marks the sound as captured.
    sound = ShowSound{::optind < argc ? argv[::optind] : source != nullptr ? source : "",
                      SoundLength::kWhole, true};
    shown.options = view;
    return -1;
  }
  // With no operand the demo piece stays in sound; its length is what the checks below compare
  // with kWhole.
  sound = kDemoSound;
  if (::optind < argc) {
    // An empty operand is refused before it becomes the path.
    if (argv[::optind][0] == '\0') {
      std::fputs("player: the file name is empty\n", err);
      return try_help(err);
    }
    sound = ShowSound{argv[::optind], SoundLength::kWhole};
  }
  if (!view.given.empty() && !check_view_options(view, why)) {
    std::fprintf(err, "player: %s\n", why.c_str());
    return try_help(err);
  }
  if (!view.png.empty()) {
    if (sound.length != SoundLength::kWhole) {
      std::fputs("player: --png needs the sound FILE to draw\n", err);
      return try_help(err);
    }
    // Drawing the picture replaces playing, and the export's status is the program's exit status.
    return export_png(sound.path, view, err);
  }
  if (view.width > 0) {
    std::fputs("player: --size is for a picture (--png)\n", err);
    return try_help(err);
  }
  // With no player viewer option seen, view.given stands in, so the demo-piece check below also
  // covers the view options.
  if (viewer_option.empty()) viewer_option = view.given;
  if (!viewer_option.empty() && sound.length != SoundLength::kWhole) {
    // The piece's show stays as it is.
    std::fprintf(err, "player: %s is for a sound FILE\n", viewer_option.c_str());
    return try_help(err);
  }
  shown.options = view;
  return -1;
}

bool viewer_settings(const ShowSound& sound, const PlayerView& view, ViewerSettings& settings,
                     std::string& why) {
  SoundFacts facts;
  // Capture and "-" never call read_sound_facts, so they keep this rate.
  facts.sample_rate = 44100;  // what a stream plays at, where the file says nothing
  double seconds = 0.0;
  if (!sound.capture && std::strcmp(sound.path, "-") != 0)
    read_sound_facts(sound.path, facts, seconds);
  // What is shown is what plays, at 44100 Hz, whatever the file's own rate.
  facts.sample_rate = std::min(facts.sample_rate, 44100);
  if (!shown_range(view.options, facts, settings.range, why)) return false;
  settings.level = view.options.level;
  // Unset options fall back to the show palette and the 16 console colours.
  settings.palette = view.options.palette.value_or(PaletteName::kShow);
  settings.colors = view.colors.value_or(ColorDepth::k16);
  settings.status_line = view.status_line;
  settings.columns_per_second = view.columns_per_second;
  settings.name = shown_name(sound);
  settings.seconds = seconds;
  return true;
}
