#!/usr/bin/env bash
# Makes the Debian package of a build (CPack), checks what it holds and needs,
# installs it, runs both programs' --version, removes it and checks that
# nothing is left.
#
# On the CI machine (CI=true, root, no plumatide package installed) it goes
# into the system with dpkg -i, so that its dependencies are checked against
# the real package database, and out again with dpkg --purge. Elsewhere it goes
# into a scratch root with a dpkg database of its own, and its dependencies are
# checked against the packages this machine has.
#
# usage: package_test.sh BUILD_DIR CPACK VERSION
set -euo pipefail
build=$1 cpack=$2 version=$3

if ! command -v dpkg-deb > /dev/null; then
  echo "not a Debian system: skipped"
  exit 77
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
system_install=no
cleanup() {
  if [ "$system_install" = yes ]; then dpkg --purge plumatide > /dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/plumatide_*.deb)
[ -f "$deb" ] || fail "no package in $work/out"

# What it holds: the two programs under their own names, their manual pages
# (lint-clean) and completions, the copyright.
files=(usr/bin/plumatide-synth usr/bin/plumatide-player
       usr/share/man/man1/plumatide-synth.1 usr/share/man/man1/plumatide-player.1
       usr/share/bash-completion/completions/plumatide-synth
       usr/share/bash-completion/completions/plumatide-player
       usr/share/doc/plumatide/copyright)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in "${files[@]}"; do
  grep -qxF "./$f" <<< "$contents" || fail "the package lacks /$f"
done
dpkg-deb -x "$deb" "$work/unpacked"
mandoc -T lint -W warning "$work"/unpacked/usr/share/man/man1/*.1 || fail "manual pages"

# What it needs: found by dpkg-shlibdeps, with no GPL-only library among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libsdl2- libsndfile1 libkissfft-float; do
  grep -q "$lib" <<< "$depends" || fail "Depends lacks $lib"
done
if grep -qi fftw <<< "$depends"; then fail "Depends names FFTW"; fi

expect_versions() {  # directory of the installed programs
  for program in synth player; do
    out=$("$1/plumatide-$program" --version) || fail "plumatide-$program --version"
    [ "$out" = "$program (plumatide) $version" ] || fail "plumatide-$program --version said '$out'"
  done
  if ldd "$1/plumatide-player" | grep -i fftw; then fail "the player loads FFTW"; fi
}

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && ! dpkg-query -W plumatide > /dev/null 2>&1; then
  system_install=yes
  dpkg -i "$deb" || fail "dpkg -i"
  [ "$(command -v plumatide-player)" = /usr/bin/plumatide-player ] || fail "not on PATH"
  expect_versions /usr/bin
  dpkg --purge plumatide || fail "dpkg --purge"
  system_install=no
  for f in "${files[@]}"; do
    [ ! -e "/$f" ] || fail "/$f left behind"
  done
  if dpkg-query -W -f='${Status}' plumatide 2> /dev/null | grep -q installed; then
    fail "still installed"
  fi
  echo "installed into the system, run, purged"
  exit 0
fi

# Each dependency must be installed here, at the version asked for.
IFS=',' read -ra needs <<< "$depends"
for need in "${needs[@]}"; do
  read -r name op wanted <<< "$(tr -d '()' <<< "$need")"
  have=$(dpkg-query -W -f='${Version}' "$name" 2> /dev/null) || fail "$name is not installed"
  if [ -n "${op:-}" ]; then
    dpkg --compare-versions "$have" "$op" "$wanted" || fail "$name $have is not $op $wanted"
  fi
done

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
scratch_dpkg=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends)
"${scratch_dpkg[@]}" -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i into a scratch root"; }
expect_versions "$root/usr/bin"
"${scratch_dpkg[@]}" --purge plumatide > /dev/null || fail "dpkg --purge from the scratch root"
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/*")
[ -z "$left" ] || fail "left behind: $left"
echo "installed into a scratch root, run, purged"
