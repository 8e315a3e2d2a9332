#!/usr/bin/env bash
# The sound-server test plays through private sound servers that it starts
# itself: PulseAudio, and PipeWire (with WirePlumber and pipewire-pulse on a
# session bus of its own). Installs both, with parec and pactl, only on a
# machine with no sound server at all: a machine that has PipeWire or
# PulseAudio already keeps what it has (installing the other could take over
# its users' sessions), and the test runs on the servers that are there and is
# skipped for the others.
set -euo pipefail

if command -v pulseaudio > /dev/null || command -v pipewire > /dev/null ||
   command -v pipewire-pulse > /dev/null; then
  exit 0
fi

echo "The sound-server test needs PulseAudio and PipeWire"
NO_RECOMMENDS=1 exec "$(dirname "$0")/apt-install.sh" pulseaudio pulseaudio-utils \
  pipewire pipewire-pulse wireplumber dbus-daemon
