// The whole sound's spectrogram as the viewer draws it, written to a PNG file
// without the terminal: time left to right (a column per 1/50 s, or fitted to
// the width asked for), frequency bottom to top, a pixel per picture row.
#pragma once

#include <cstdio>
#include <string>

#include "player/view/view_options.h"

// Reads sound (a file libsndfile reads, mixed down to mono; "-" standard
// input) and writes options.png. 0 when done; else 1 after one line on err
// naming the file and why.
int export_png(const std::string& sound, const ViewOptions& options, std::FILE* err);
