#!/usr/bin/env bash
# Installs what the whole-process benchmarks use beyond the tests' tools:
# cava (the visualizer the show is measured beside: bench/cava_fed.sh), and
# Xvfb, xterm and st (bench/emulator_cpu.sh).
set -euo pipefail
here=$(dirname "$0")
"$here/../scripts/setup-tests.sh"
exec "$here/../scripts/apt-install.sh" cava xvfb xterm stterm
