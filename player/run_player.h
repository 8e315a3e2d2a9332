// The player's program flow: console and colour table, then the sound file,
// then the show's frames, through the console, audio and clock seams.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "common/wav_format.h"
#include "player/clock.h"
#include "player/console/color_table.h"
#include "player/console/console_device.h"
#include "player/console/console_frame.h"
#include "player/render/frame_buffers.h"
#include "player/sound/audio_engine.h"
#include "player/spectrogram.h"
#include "player/view/view_options.h"
#include "player/viewer.h"

inline constexpr int kExitNoSound = 1;  // the sound file could not be opened

// What the player shows: the demo (without a FILE: plumatide.WAV, shown for 60
// seconds whatever it holds, as the program always did), or a user's sound
// file, shown for as long as it plays.
struct ShowSound {
  const char* path;    // "-" is standard input (with SoundLength::kWhole)
  SoundLength length;  // kWhole for a user's FILE named on the command line
  // path names a sound source to capture from instead ("" for the default
  // one), shown until it goes away, never played.
  bool capture = false;
  // Opened before the console is taken, so that a file that cannot be opened
  // is said at once on a terminal left alone; a pipe, whose writer may come
  // late, is waited for with the screen taken and the keys working.
  bool open_first = false;
  // How a user's sound is shown (the defaults where null).
  const ViewerSettings* view = nullptr;
};
inline constexpr ShowSound kDemoSound{kWavFileName, SoundLength::kFirst60Seconds};

// Everything a show draws in, of one size: the colour table (built by
// run_player), the frame buffers, the scrolling spectrogram and the console
// frame it presents.
struct ShowPicture {
  explicit ShowPicture(FrameSize size = kShowSize)
      : buffers(size), spectrogram(size), frame(size) {}

  ColorTable colors;
  FrameBuffers buffers;
  Spectrogram spectrogram;
  ConsoleFrame frame;
};

// What a user's sound is called in its status line and the window's title:
// its name (escaped), "standard input", or the source it captures from.
std::string shown_name(const ShowSound& sound);

// Whether the sound at path (a user's; "-" standard input) opens at once: all
// but a pipe, a socket or a device, whose sound may come late.
bool opens_at_once(const char* path);

// Shows sound on console, played by audio, timed by clock, drawn in picture.
// Returns the process exit status: 0 after the show or on Escape, kExitNoSound
// after the message box. The console is left for the caller to close.
int run_player(ConsoleDevice& console, AudioEngine& audio, Clock& clock, const ShowSound& sound,
               ShowPicture& picture);
// The same in a picture of the show's 80 x 50.
int run_player(ConsoleDevice& console, AudioEngine& audio, Clock& clock,
               const ShowSound& sound = kDemoSound);

// Reads the command line: the sound to show (the demo without a FILE), and
// for a user's sound how to show it (view: the range still to be fitted to
// the sound, see viewer_settings). Returns -1 to go on, or the exit status: 0
// after --help or --version (or a --png picture written), 2 after a bad
// option (with the usage on err), 1 after a picture that could not be made.
int read_player_command_line(int argc, char** argv, ShowSound& sound, std::FILE* out,
                             std::FILE* err);
struct PlayerView {
  ViewOptions options;  // --range, --scale, --floor, --ceiling, --palette
  bool status_line = true;
  double columns_per_second = 50.0;
  // --colors; without it, what the terminal says it shows (main reads it).
  std::optional<ColorDepth> colors;
};
int read_player_command_line(int argc, char** argv, ShowSound& sound, PlayerView& view,
                             std::FILE* out, std::FILE* err);

// How a user's sound is shown: the options over what the sound's file says
// (its band, rate and length; none for standard input or a pipe). False, with
// why, where the range does not suit its scale.
bool viewer_settings(const ShowSound& sound, const PlayerView& view, ViewerSettings& settings,
                     std::string& why);
