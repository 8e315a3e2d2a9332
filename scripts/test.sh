#!/usr/bin/env bash
# Builds and runs every test: installs what is missing, then the debug build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug
