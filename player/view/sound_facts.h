// What a sound file says about how to show it, and the frequencies shown when
// the user names none.
#pragma once

#include <sndfile.h>

#include <optional>

#include "common/band_chunk.h"
#include "player/view/frequency_axis.h"

struct SoundFacts {
  int sample_rate = 0;
  std::optional<DrawnBand> drawn_band;  // the band synth says it drew in
  bool is_demo = false;                // the demo's own file, byte for byte
};

// What the sound file at path says, and its length in seconds (0 where it is
// not known). Only a regular file is looked into: a pipe's or a device's
// sound would be taken from whoever plays it. False where it is none or
// cannot be read (facts are left as they were).
bool read_sound_facts(const char* path, SoundFacts& facts, double& seconds);

// The band chunk of an open sound file, where it has one that holds a band.
std::optional<DrawnBand> read_drawn_band(SNDFILE* file);

// Whether the file at path holds exactly the bytes synth writes for the demo
// (its size, then a 64-bit FNV-1a hash of the whole file: 5 MB, a few ms).
bool is_demo_file(const char* path);

// The demo's band, as the show draws it: the player's analysis bands 1 to
// 50 (about 43 Hz to 2.15 kHz), evenly in Hz.
FrequencyRange demo_range();

// The frequencies shown by default: the band synth drew in with a margin of
// a twelfth of it on either side (a text's row), on its scale; else the
// demo's band for the demo; else 30 Hz to 16 kHz (or the highest frequency
// the rate holds) in pitch, where music and speech show evenly by octave.
FrequencyRange default_range(const SoundFacts& facts);
