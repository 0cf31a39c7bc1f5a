#!/usr/bin/env bash
# What a successful run prints: the set-up line "3280000 bytes" first and
# once, then two lines per frame and nothing else. Frames are shrunk with
# RT_POLYGONS; the printed polygon count stays the library's 20000.
#
# Usage: setup_output_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# --seconds 0: exactly one frame.
run_captured "$work/out" "$work/err" \
    LD_PRELOAD="$interposer" RT_POLYGONS=10 "$program" --seconds 0
if expect_status "one frame" 0 "$work/err" &&
    expect_one_frame_stdout "one frame" "$work/out" "$work/err"; then
    echo "ok   [one frame] $(quoted_file "$work/out")"
else
    failures=$((failures + 1))
fi

# A second of frames: the set-up line must not come back with any of them.
case_name="frames for 5 s"
run_captured "$work/out" "$work/err" \
    LD_PRELOAD="$interposer" RT_POLYGONS=20 "$program" --seconds 5
if expect_status "$case_name" 0 "$work/err"; then
    actual=$(cat "$work/out"; printf .)
    actual=${actual%.}
    re="^3280000 bytes
($frame_lines_re)+\$"
    frames=$(grep -c ' fps$' "$work/out")
    zero_rates=$(grep -c '^0\.000000 fps$' "$work/out")
    if ! [[ "$actual" =~ $re ]]; then
        echo "FAIL [$case_name] standard output is not the set-up line then frames"
        echo "  expected: $(printf '%q' $'3280000 bytes\n')followed by <rate> fps\\n20000 polygons\\n per frame"
        echo "  actual:   $(quoted_file "$work/out")"
        failures=$((failures + 1))
    elif [[ $zero_rates != 0 ]]; then
        echo "FAIL [$case_name] $zero_rates frame rates print as 0.000000"
        failures=$((failures + 1))
    elif [[ $frames -lt 2 ]]; then
        # One frame cannot show a set-up line repeated per frame.
        echo "FAIL [$case_name] only $frames frame(s) in 5 s of 20-polygon frames"
        failures=$((failures + 1))
    else
        echo "ok   [$case_name] set-up line then $frames frames"
    fi
else
    failures=$((failures + 1))
fi

[[ $failures == 0 ]] || exit 1
