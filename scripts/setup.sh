#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: asks apt only for what is missing, and uses sudo only when not root.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config zlib1g-dev
  libsndfile1-dev libsdl2-dev libfftw3-dev
  libgtest-dev libbenchmark-dev libvterm-dev
  sox tmux hyperfine python3-pil fonts-dejavu-core
  clang-14 libclang-rt-14-dev locales
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
