#!/usr/bin/env bash
# Installs what is missing, builds, and runs the rasterizer. With a display
# it opens the window until you close it; without one it runs under Xvfb for
# a few seconds and saves a screenshot of the window.
# Usage: scripts/run.sh [rasterizer options]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
build_project "$build_dir"
program="$build_dir/bin/rasterizer"

# A working display, or a video driver the user chose (such as
# SDL_VIDEODRIVER=offscreen for a window-less run), needs no Xvfb.
if [ -n "${SDL_VIDEODRIVER:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  exec "$program" "$@"
fi

seconds="${RUN_SECONDS:-5}"
screenshot="$build_dir/screenshot.png"
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
Xvfb -displayfd 1 -screen 0 1024x1024x24 -nolisten tcp -noreset >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
echo "No display found: running under Xvfb on $DISPLAY for about $seconds s."

"$program" "$@" > >(tee "$work/stdout") &
program_pid=$!
start=$(date +%s)
# Wait for a frame on screen and the time to pass, then photograph the window.
while kill -0 "$program_pid" 2>/dev/null; do
  if grep -q " fps$" "$work/stdout" 2>/dev/null && [ $(( $(date +%s) - start )) -ge "$seconds" ]; then
    break
  fi
  sleep 0.2
done
if ! kill -0 "$program_pid" 2>/dev/null; then
  wait "$program_pid" || exit $?
  echo "The program ended before a screenshot could be taken."
  exit 1
fi
import -display "$DISPLAY" -window "$(xwininfo -name Rasterizer | awk '/Window id:/ {print $4}')" "$screenshot"
echo "Screenshot of the window: $screenshot"
# SDL turns SIGTERM into a quit event: the frame under way finishes first.
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
