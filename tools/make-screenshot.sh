#!/usr/bin/env bash
# Writes the README's screenshot: the built program's real window under a
# private Xvfb, as it opens (the opening passage, white on black), grabbed
# with ImageMagick's import. No window manager runs, so the image is the
# window's own area: menu bar and label, without a frame.
#   tools/make-screenshot.sh [program] [out.png]
# Needs imagemagick, which tools/install-deps.sh leaves out: no test uses it.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/sapienta}")
out=$(realpath -m "${2:-$here/docs/screenshot.png}")

if [ -z "${SAPIENTA_IN_XVFB:-}" ]; then
  SAPIENTA_IN_XVFB=1 exec "$here/tests/e2e/with-xvfb.sh" "$0" "$program" "$out"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"   # the program may write its saved-passages file here; nothing is kept
QT_QPA_PLATFORM=xcb "$program" &
pid=$!

window=""
for _ in $(seq 1 200); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "make-screenshot: the window did not appear" >&2; exit 1; }
sleep 0.5   # let it paint
# No dates or comments in the file: the same window gives the same bytes.
import -window "$window" -strip -define png:exclude-chunks=date,time "png:$out.tmp"
mv "$out.tmp" "$out"
echo "make-screenshot: wrote $out ($(identify -format '%wx%h' "$out"))"
