#!/usr/bin/env bash
# Installs what building and running need, then the tools that only the tests,
# the benchmarks and the fuzzer use: GoogleTest, Google Benchmark, libvterm
# (to read a terminal's screen back), sox and tmux (to look at and drive the
# programs), hyperfine, Pillow and a font (screenshots), clang (the clang
# build and the fuzzer), the locales the terminal tests switch between,
# qrencode, zbar-tools and tesseract-ocr (to read pictures and text back out
# of synth's spectrograms), and what the package test uses: dpkg-dev and file
# (CPack's dependency search) and mandoc (the manual pages' lint).
set -euo pipefail
"$(dirname "$0")/setup.sh"

packages=(
  libgtest-dev libbenchmark-dev libvterm-dev
  sox tmux hyperfine python3-pil fonts-dejavu-core
  clang-14 libclang-rt-14-dev locales
  qrencode zbar-tools tesseract-ocr
  dpkg-dev file mandoc
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
