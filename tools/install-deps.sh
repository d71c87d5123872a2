#!/usr/bin/env bash
# Installs the Debian packages that building and running need (`run`), or those
# and the ones the tests need (no argument), and only the ones that are missing.
# Safe to run again: it does nothing when all are there.
set -euo pipefail

# What building and running need: all that `make run` installs.
build_run=(
  # build
  cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  # keys: the US layout's letter of a physical key (xkbcommon and the layout
  # data); the X11 window manager's frame and the desktop's sound settings (xcb)
  libxkbcommon-dev xkb-data libxcb1-dev
  # the bell: libcanberra, its PulseAudio/PipeWire driver, the freedesktop sound theme
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  # the label asks for "Arial"; fontconfig maps it to Liberation Sans
  fonts-liberation2 fontconfig
  # a native window in a Wayland session
  qt6-wayland
  # Release builds take dpkg-buildflags; make package: cpack runs
  # dpkg-shlibdeps, and file to find the binaries to scan for Depends
  dpkg-dev file
)

# What the tests add: `make test`, `make bench` and the rest install these too.
test=(
  # real-window tests: a display, real key events, window queries
  xvfb xdotool x11-utils
  # other desktops: a Wayland compositor nested in Xvfb, a window manager;
  # a hang's stacks come from gdb
  weston openbox gdb
  # keyboard layouts: setxkbmap (keys go in through libxcb-xtest, groups are
  # locked through libxcb-xkb)
  x11-xkb-utils libxcb-xkb-dev libxcb-xtest0-dev
  # catalogue regeneration check
  sword-text-kjv diatheke python3
  # packaging checks: desktop entry, metadata, the .deb, the manual page
  desktop-file-utils appstream lintian man-db groff-base
  # screen readers: the accessibility bus and its python bindings; the screen
  # reader itself, speaking through speech-dispatcher, in a session of its own
  at-spi2-core dbus-x11 dbus-bin dbus-daemon python3-pyatspi
  orca speech-dispatcher speech-dispatcher-espeak-ng
  # sound: a private PulseAudio server on a null sink, a recorder, sox, a
  # settings daemon standing in for the desktop's
  pulseaudio pulseaudio-utils sox xsettingsd
  # leak check of the window logic
  valgrind
  # benchmarks (make bench): X events the driver watches
  libxcb-damage0-dev
  # benchmarks: a GTK 3 window as a peer (built only by make bench), and a
  # second Wayland compositor
  libgtk-3-dev mutter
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
