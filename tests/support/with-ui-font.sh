#!/usr/bin/env bash
# Runs a command with FAMILY as the desktop's sans-serif, the font Qt gives
# the menu bar: fontconfig as configured here, with FAMILY put first for
# sans-serif. Fails when FAMILY is not installed, rather than test another.
#   with-ui-font.sh FAMILY command args...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 FAMILY command args..." >&2; exit 2; }
family=$1
shift

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
base=${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}
# The family name goes into XML: keep to what a family name holds.
if ! [[ "$family" =~ ^[A-Za-z0-9\ ]+$ ]]; then echo "with-ui-font: odd family name: $family" >&2; exit 2; fi
cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">$base</include>
  <cachedir>$dir/cache</cachedir>
  <match target="pattern">
    <test qual="any" name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>$family</string></edit>
  </match>
</fontconfig>
CONF
export FONTCONFIG_FILE="$dir/fonts.conf"
got=$(fc-match -f '%{family[0]}' sans-serif)
if [ "$got" != "$family" ]; then
  echo "with-ui-font: $family is not installed (sans-serif is $got): tools/install-deps.sh installs it" >&2
  exit 1
fi
# The program under test checks that the menu bar took it.
export SAPIENTA_EXPECT_UI_FONT="$family"
"$@"
