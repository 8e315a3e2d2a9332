#!/usr/bin/env bash
# Installs the named Debian packages that are missing; nothing when all are
# there. Uses sudo only when not root. With NO_RECOMMENDS=1, only the packages
# and what they need.
set -euo pipefail

missing=()
for p in "$@"; do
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
options=(-y -qq)
if [ "${NO_RECOMMENDS:-0}" = 1 ]; then
  options+=(--no-install-recommends)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install "${options[@]}" "${missing[@]}"
