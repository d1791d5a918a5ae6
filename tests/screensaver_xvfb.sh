#!/usr/bin/env bash
# Runs swirlex on a private Xvfb: lets it draw for SECONDS, saves the screen
# as PNG, ends it with ESC and checks that it ends with exit code 0.
# Prints the number of drawn pixels (not the background's colour) and the
# picture's path; fails below MIN-DRAWN-PIXELS.
# usage: screensaver_xvfb.sh BUILD-FOLDER [SECONDS] [PNG] [MIN-DRAWN-PIXELS]
set -u
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-10}
png=${3:-$build/screensaver.png}
min_lit=${4:-0}
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "screensaver: $tool is missing (make deps installs it)" >&2; exit 2; }
done
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -br 2>/dev/null)
xvfb=$!
read -r -t 10 -u 3 display || { echo "screensaver: Xvfb did not start" >&2; exit 2; }
export DISPLAY=:$display
cleanup() { kill "$swirlex" "$xvfb" 2>/dev/null; }
trap cleanup EXIT
"$build/quelt/swirlex" &
swirlex=$!
sleep "$seconds"
lit=$("$build/tests/xshot" --png "$png") || { echo "screensaver: no screenshot" >&2; exit 1; }
xdotool key Escape
code=timeout
for _ in $(seq 50); do
  if ! kill -0 "$swirlex" 2>/dev/null; then wait "$swirlex"; code=$?; break; fi
  sleep 0.1
done
echo "drawn pixels: $lit"
echo "screenshot: $png"
[ "$code" = 0 ] || { echo "screensaver: ended with $code after ESC (expected 0)" >&2; exit 1; }
[ "$lit" -ge "$min_lit" ] || { echo "screensaver: only $lit drawn pixels (expected $min_lit or more)" >&2; exit 1; }
