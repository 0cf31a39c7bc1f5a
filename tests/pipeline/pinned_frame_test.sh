#!/usr/bin/env bash
# One full frame (20000 polygons, not shrunk) with the clock pinned: the
# uploaded scene must be the generator's sequence for that seed and the
# read-back frame must match the host reference (pinned_frame_check). The
# run's standard output is checked on the way.
#
# Usage: pinned_frame_test.sh PROGRAM INTERPOSER CHECKER
set -u
program=$1
interposer=$2
checker=$3
source "$(dirname "$0")/pipeline_lib.sh"

# A full frame on two cores takes about a minute, more on a busy machine.
PIPELINE_RUN_SECONDS=420

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dump"

pinned_time=1700000000
case_name="full frame at time $pinned_time"
run_captured "$work/out" "$work/err" \
    LD_PRELOAD="$interposer" RT_TIME=$pinned_time RT_DUMP_DIR="$work/dump" \
    "$program" --seconds 0
expect_status "$case_name" 0 "$work/err" || exit 1
failures=0
expect_one_frame_stdout "$case_name" "$work/out" "$work/err" || failures=1

# One frame: one upload and one read-back, nothing more.
dumps=$(cd "$work/dump" && ls | sort | tr '\n' ' ')
if [[ "$dumps" != "readback_1.bin upload_1.bin " ]]; then
    echo "FAIL [$case_name] dumps: expected readback_1.bin upload_1.bin, actual: $dumps"
    failures=1
fi

"$checker" "$pinned_time" "$work/dump" || failures=1
[[ $failures == 0 ]] || exit 1
