#!/usr/bin/env bash
# Installs the Debian packages that building and running the two programs
# need (scripts/setup-tests.sh adds what the tests, benchmarks and the fuzzer
# use). Idempotent: asks apt only for what is missing, and uses sudo only when
# not root.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config zlib1g-dev
  libsndfile1-dev libsdl2-dev libkissfft-dev libpng-dev libjpeg62-turbo-dev
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
