// A drawing (a text or a picture made into sound, so that a spectrogram shows
// it) written into a copy of a song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synth/sound_output.h"

// Reads any sound libsndfile reads ("-": standard input), as floats. False,
// with the reason, for a file it cannot read, an empty one, or one of more
// than most_samples samples (frames times channels).
bool read_song(const std::string& path, int64_t most_samples, Sound& song, std::string& error);

// The root-mean-square level of samples (all channels alike); 0 for none.
double rms_level(const std::vector<float>& samples);

// Adds the mono drawing, at the song's rate, into every channel of the song
// from its start, the song extended with silence where the drawing is longer.
// The drawing is scaled so that its level (RMS over its length) is level_db
// relative to the song's (RMS over the song's length; full scale for a silent
// song).
void mix_into_song(Sound& song, const std::vector<float>& drawing, double level_db);
