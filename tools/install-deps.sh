#!/usr/bin/env bash
# Installs the Debian packages that building and running need (`run`), or those
# and the ones the tests need (no argument), and only the ones that are missing.
# Safe to run again: it does nothing when all are there. Not root, it installs
# through sudo; with neither, it says what to run as root and stops.
set -euo pipefail

# What building and running need: all that `make run` installs.
build_run=(
  # build
  cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  # keys: the US layout's letter of a physical key (xkbcommon and the layout
  # data); the X11 window manager's frame and the desktop's sound settings (xcb)
  libxkbcommon-dev xkb-data libxcb1-dev
  # a Wayland output's real room for windows (wayland-client's headers)
  libwayland-dev
  # the bell: libcanberra, its PulseAudio/PipeWire driver, the freedesktop sound theme
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  # the pending mark's SHA-256 (libmd, which Qt's dependencies load already)
  libmd-dev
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
  # real-window tests: a display, real key events, window queries; the X11
  # primary selection's text; the Wayland clipboard read by hand
  xvfb xdotool x11-utils xclip wl-clipboard
  # other desktops: a Wayland compositor nested in Xvfb, a window manager;
  # a hang's stacks come from gdb
  weston openbox gdb
  # GNOME's window manager and compositor, on X11 and nested Wayland; KDE's
  # compositor nested; X programs in weston
  mutter kwin-wayland xwayland
  # KDE's window manager on X11 (Plasma's X11 session)
  kwin-x11
  # ... with its title bar as Plasma draws it (Breeze)
  kwin-style-breeze
  # ... on a scaled screen: the X resources (Xft.dpi) set with xrdb
  x11-xserver-utils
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
  # ... and on Wayland a stand-in for the desktop's settings portal
  python3-dbus python3-gi
  # a panel under mutter (an X11 dock window through its XWayland); a GTK
  # program that pastes what Copy Passage put on the clipboard
  gir1.2-gtk-3.0
  # a filesystem of the save tests' own that stalls, delays and fails on demand
  libfuse3-dev fuse3
  # leak check of the window logic
  valgrind
  # benchmarks (make bench) and the frame test: X events the driver watches (DAMAGE)
  libxcb-damage0-dev
  # the menu bar's font is the desktop's: the layout is checked under each
  # sans-serif a Debian desktop may have (Liberation comes with the first list)
  fonts-dejavu-core fonts-noto-core fonts-urw-base35 fonts-cantarell
  # benchmarks: a GTK 3 window as a peer (built only by make bench)
  libgtk-3-dev
)

# tools/check-fresh-debian.sh: a fresh Debian 12 root to try the README in.
fresh_check=(debootstrap)

# install-deps.sh run: only the first list; with no argument: both.
packages=("${build_run[@]}")
case "${1:-all}" in
  run) ;;
  all) packages+=("${test[@]}") ;;
  fresh-check) packages=("${fresh_check[@]}") ;;
  *) echo "usage: $0 [run|all|fresh-check]" >&2; exit 2 ;;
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

# sudo resets the environment: the front end goes through it as an argument,
# so that no package stops the install to ask a question.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo: as root, run  apt-get install ${missing[*]}  (or install sudo and add yourself to group sudo), then run make again" >&2
    exit 1
  fi
  as_root=(sudo "${as_root[@]}")
fi

echo "install-deps: installing ${missing[*]}"
if ! "${as_root[@]}" apt-get update -qq ||
   ! "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: installing through sudo failed: as root, run  apt-get install ${missing[*]}  then run make again" >&2
  fi
  exit 1
fi
