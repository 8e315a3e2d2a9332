// The synth program: title, banner, score, filter, file, progress lines.
#pragma once

#include <cstdio>

// Sets the terminal title (only when out is a terminal that can give its own
// back, which it then does at the end), prints the banner and runs
// synthesize. Returns the process exit status.
int run_synth(std::FILE* out, std::FILE* err);

// Renders the score, smooths it and writes plumatide.WAV into the current
// directory, printing a line after each stage. Returns 0, or 1 with one line
// on err when the file cannot be written.
int synthesize(std::FILE* out, std::FILE* err);
