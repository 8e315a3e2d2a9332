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

echo "The sound-server test needs PulseAudio"
NO_RECOMMENDS=1 exec "$(dirname "$0")/apt-install.sh" pulseaudio pulseaudio-utils
