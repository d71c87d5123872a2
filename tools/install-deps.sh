#!/usr/bin/env bash
# Installs the Debian packages that building and running need (`run`), or those
# and the ones the tests need (no argument), and only the ones that are missing.
# Safe to run again: it does nothing when all are there.
set -euo pipefail

# What building and running need: all that `make run` installs.
build_run=(
  # build
  cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  # the label asks for "Arial"; fontconfig maps it to Liberation Sans
  fonts-liberation2 fontconfig
  # Release builds take dpkg-buildflags; make package: cpack runs
  # dpkg-shlibdeps, and file to find the binaries to scan for Depends
  dpkg-dev file
)

# What the tests add: `make test`, `make bench` and the rest install these too.
test=(
  # real-window tests: a display, real key events, window queries
  xvfb xdotool x11-utils libxcb1-dev
  # catalogue regeneration check
  sword-text-kjv diatheke python3
  # packaging checks: desktop entry, metadata, the .deb, the manual page
  desktop-file-utils appstream lintian man-db groff-base
  # screen-reader test: the accessibility bus and its python bindings
  at-spi2-core dbus-x11 python3-pyatspi
  # leak check of the window logic
  valgrind
  # benchmarks (make bench): X events the driver watches, a session bus
  libxcb-damage0-dev libxcb-xkb-dev libxcb-xtest0-dev dbus-daemon
)

# install-deps.sh run: only the first list; with no argument: both.
packages=("${build_run[@]}")
case "${1:-all}" in
  run) ;;
  all) packages+=("${test[@]}") ;;
  *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
