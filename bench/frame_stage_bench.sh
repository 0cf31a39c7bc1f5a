#!/usr/bin/env bash
# The stages of the program's own frames: build/bin/rasterizer --frames N,
# as a user runs it (the companion's choice of device and kernel, the
# library's render() and its per-frame calls), with the stage timer
# (bench/frame_stage_timer.cpp) preloaded. Prints the machine, its load, the
# device and kernel the program chose, the program's own summary of its
# frame rates, and each stage's median from the second frame on.
#
# Offscreen (SDL_VIDEODRIVER=offscreen) unless the caller sets
# SDL_VIDEODRIVER or XVFB=1, which runs it in a window under Xvfb.
# POCL_KERNELLIB_NAME=avx2 gives the AVX2 device (pthread-haswell) on an
# AVX-512 processor.
#
# Usage: bench/frame_stage_bench.sh [BUILD_DIR] [FRAMES] [rasterizer options...]
#   (default build and 200 frames)
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$project/build}" && pwd)
frames=${2:-200}
shift $(($# < 2 ? $# : 2))
program="$build/bin/rasterizer"
timer="$build/bench/libframe_stage_timer.so"
for needed in "$program" "$timer"; do
    [[ -e $needed ]] || { echo "frame_stage_bench: $needed is not built"; exit 1; }
done
unset LD_PRELOAD

work=$(mktemp -d)
xvfb_pid=""
cleanup()
{
    [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [[ ${XVFB:-0} == 1 ]]; then
    # Xvfb picks a free display itself and writes its number to the pipe.
    Xvfb -displayfd 1 -screen 0 1024x1024x24 -nolisten tcp -noreset >"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
    unset SDL_VIDEODRIVER
else
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
fi

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
vectors=$(grep -qw avx512f /proc/cpuinfo && echo "AVX-512" ||
          { grep -qw avx2 /proc/cpuinfo && echo "AVX2, no AVX-512" || echo "no AVX2"; })
echo "$model ($vectors), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "POCL_KERNELLIB_NAME=${POCL_KERNELLIB_NAME:-(unset)}," \
     "${DISPLAY:+DISPLAY=$DISPLAY}${SDL_VIDEODRIVER:+SDL_VIDEODRIVER=$SDL_VIDEODRIVER}"
status=0
LD_PRELOAD="$timer" "$program" --frames "$frames" "$@" >/dev/null 2>"$work/err" || status=$?
grep -E '^(rasterizer|frame_stage_timer): |^frame stages|^  ' "$work/err" || true
if [[ $status != 0 ]] || ! grep -q '^frame stages' "$work/err"; then
    echo "frame_stage_bench: the run failed (exit status $status):"
    tail -n 5 "$work/err"
    exit 1
fi
