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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
