#!/usr/bin/env bash
# Builds and runs every test: installs what is missing (the test tools; a sound server for
# the sound-server test only where the machine has none), runs the whole suite
# in the debug build, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then built by clang.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-tests.sh
./scripts/setup-sound-server.sh
for preset in debug asan-ubsan clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
