#!/usr/bin/env bash
# The sound-server test plays through a private PulseAudio daemon that it
# starts itself. Installs PulseAudio (and its recorder, parec) only on a
# machine with no sound server at all: a machine that runs PipeWire or
# PulseAudio already keeps the one it has (there the test uses PulseAudio
# when it is installed, and is skipped otherwise).
set -euo pipefail

if command -v pulseaudio > /dev/null || command -v pipewire > /dev/null ||
   command -v pipewire-pulse > /dev/null; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing PulseAudio for the sound-server test"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  pulseaudio pulseaudio-utils
