#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only
# the ones that are missing. Safe to run again: it does nothing when all are there.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  # the bell: libcanberra, its PulseAudio/PipeWire driver, the freedesktop sound theme
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  # the label asks for "Arial"; fontconfig maps it to Liberation Sans
  fonts-liberation2 fontconfig
  # real-window tests: a display, real key events, window queries
  xvfb xdotool x11-utils libxcb1-dev
  # real-window tests on other desktops: a Wayland compositor nested in Xvfb,
  # Qt's Wayland plugin, a window manager; a hang's stacks come from gdb
  weston qt6-wayland openbox gdb
  # catalogue regeneration check
  sword-text-kjv diatheke python3
  # packaging checks; cpack runs file to find the binaries to scan for Depends
  desktop-file-utils appstream dpkg-dev file
  # screen-reader test: the accessibility bus and its python bindings
  at-spi2-core dbus-x11 python3-pyatspi
  # what a blind user hears: the screen reader itself, speaking through
  # speech-dispatcher into a null sink, in a session with a window manager
  orca speech-dispatcher speech-dispatcher-espeak-ng pulseaudio pulseaudio-utils openbox dbus-bin
  # sound test: a private PulseAudio server, a recorder, sox, a settings daemon
  pulseaudio pulseaudio-utils sox xsettingsd
  # leak check of the window logic
  valgrind
  # benchmarks (make bench): X events the driver watches, a session bus
  libxcb-damage0-dev libxcb-xkb-dev libxcb-xtest0-dev dbus-daemon
  # keyboard layouts: the US layout's letters of physical keys (xkbcommon and
  # the layout data), setxkbmap for the tests (which press keys through
  # libxcb-xtest and lock groups through libxcb-xkb), weston for their
  # Wayland run with Qt's Wayland platform plugin
  libxkbcommon-dev xkb-data x11-xkb-utils weston qt6-wayland
)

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
