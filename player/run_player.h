// The player's program flow: console and colour table, then the sound file,
// then the show's frames, through the console, audio and clock seams.
#pragma once

#include <cstdio>

#include "common/wav_format.h"
#include "player/sound/audio_engine.h"

inline constexpr int kExitNoSound = 1;  // the sound file could not be opened

// What the show plays: the piece (plumatide.WAV, 60 seconds, as the program
// always did), or a sound of one's own, shown for as long as it lasts.
struct ShowSound {
  const char* path;    // "-" is standard input (with SoundLength::kWhole)
  SoundLength length;  // kWhole for a FILE named on the command line
};
inline constexpr ShowSound kPieceSound{kWavFileName, SoundLength::kFirst60Seconds};

// audio plays the sound. Returns the process exit status: 0 after the show or
// on Escape, kExitNoSound after the message box. The console is left for the
// caller to close.
int run_player(AudioEngine& audio, const ShowSound& sound = kPieceSound);

// Reads the command line: the sound to show (the piece without a FILE).
// Returns -1 to go on, or the exit status: 0 after --help or --version, 2
// after a bad option (with the usage on err).
int read_player_command_line(int argc, char** argv, ShowSound& sound, std::FILE* out,
                             std::FILE* err);
