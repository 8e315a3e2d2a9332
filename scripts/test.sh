#!/usr/bin/env bash
# Builds and runs every test: installs what is missing (the test tools; sound
# servers for the sound-server test only where the machine has none), runs the
# whole suite in the debug build, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then built by clang; then cross-builds for
# aarch64 and runs the unit tests under qemu-user. The cross stage installs
# arm64 libraries beside the native ones, so it runs on CI (CI=true), or where
# PLUMATIDE_AARCH64=1 asks for it, or where scripts/setup-aarch64.sh has
# already run; elsewhere it says how to run it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-tests.sh
./scripts/setup-sound-server.sh
for preset in debug asan-ubsan clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

if [ "${CI:-}" = true ] || [ "${PLUMATIDE_AARCH64:-}" = 1 ] ||
   { command -v aarch64-linux-gnu-g++ && command -v qemu-aarch64 &&
     dpkg-query -W libsdl2-dev:arm64; } > /dev/null 2>&1; then
  ./scripts/setup-aarch64.sh
  cmake --preset aarch64
  cmake --build --preset aarch64
  ctest --preset aarch64
else
  echo "aarch64 cross build skipped: PLUMATIDE_AARCH64=1 ./scripts/test.sh runs it" \
       "(installs arm64 libraries beside the native ones)"
fi
