#!/usr/bin/env bash
# Installs what the aarch64 cross build and its tests need: Debian's cross
# compiler, qemu-user, and the arm64 development libraries beside the native
# ones (Debian multiarch: adds the arm64 architecture to dpkg, and brings the
# native libraries to the same versions as their arm64 twins).
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

NO_RECOMMENDS=1 exec "$(dirname "$0")/apt-install.sh" crossbuild-essential-arm64 qemu-user \
  libsndfile1-dev:arm64 libsdl2-dev:arm64 libkissfft-dev:arm64 libgtest-dev:arm64 \
  libvterm-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libjpeg62-turbo-dev:arm64
