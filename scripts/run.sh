#!/usr/bin/env bash
# Installs what is missing, builds, and runs the rasterizer. With a display
# it opens the window until you close it; without one it runs under Xvfb for
# a few seconds from its first frame (RUN_SECONDS, 5 by default; the
# program's own --seconds or --frames wins) and saves a screenshot of the
# window.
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

install_packages "${headless_packages[@]}"
seconds="${RUN_SECONDS:-5}"
# Where the user says when the run ends, the program ends it; the
# screenshot is taken once a frame is on screen.
own_end=0
for argument in "$@"; do
  case $argument in
    --seconds | --seconds=* | --frames | --frames=*) own_end=1 ;;
  esac
done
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
if [ "$own_end" = 1 ]; then
  echo "No display found: running under Xvfb on $DISPLAY."
  seconds=0
else
  echo "No display found: running under Xvfb on $DISPLAY, about $seconds s from the first frame."
fi

"$program" "$@" > >(tee "$work/stdout") &
program_pid=$!
# Wait for a frame on screen and the time to pass from it (a first run
# compiles its kernel for seconds before it draws), then photograph the
# window.
start=""
while kill -0 "$program_pid" 2>/dev/null; do
  if [ -z "$start" ] && grep -q " fps$" "$work/stdout" 2>/dev/null; then
    start=$(date +%s)
  fi
  if [ -n "$start" ] && [ $(( $(date +%s) - start )) -ge "$seconds" ]; then
    break
  fi
  sleep 0.2
done
if ! kill -0 "$program_pid" 2>/dev/null; then
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -ne 0 ] && exit "$status"
  if [ "$own_end" = 1 ]; then
    echo "The run ended before a screenshot could be taken."
    exit 0
  fi
  echo "The program ended before a screenshot could be taken."
  exit 1
fi
import -display "$DISPLAY" -window "$(xwininfo -name Rasterizer | awk '/Window id:/ {print $4}')" "$screenshot"
echo "Screenshot of the window: $screenshot"
status=0
if [ "$own_end" = 1 ]; then
  wait "$program_pid" || status=$?
else
  # The first SIGTERM ends the run once the frame under way is done.
  kill -TERM "$program_pid"
  wait "$program_pid" || status=$?
fi
program_pid=""
exit "$status"
