#include <cstdio>

#include "synth/synth_program.h"

int main() {
  return run_synth(stdout, stderr);
}
