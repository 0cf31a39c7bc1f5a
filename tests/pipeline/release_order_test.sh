#!/usr/bin/env bash
# Every OpenCL object render() creates is released exactly once, after the
# last frame, in the order polygon buffer, frame buffer, kernel, program,
# command queue, context. Checked on the interposer's trace of a run of a
# few shrunk frames, matching the handles of creations and releases.
#
# Usage: release_order_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trace=$work/trace

case_name="release order"
run_captured "$work/out" "$work/err" \
    LD_PRELOAD="$interposer" RT_TRACE="$trace" RT_POLYGONS=20 \
    "$program" --seconds 5
expect_status "$case_name" 0 "$work/err" || exit 1

# To standard error, so that it also shows from inside $(...).
fail()
{
    {
        echo "FAIL [$case_name] $*"
        echo "  trace (creations and releases):"
        grep -E '^cl(Create|Release)' "$trace" | sed 's/^/    /'
    } >&2
    exit 1
}

[[ -s "$trace" ]] || fail "no trace written"

# created CALL: the handle of the one creation by CALL (the n-th with a
# second argument), refusing a null handle.
created()
{
    local call=$1 nth=${2:-1}
    local handle
    handle=$(awk -v call="$call" -v nth="$nth" '$1 == call && ++n == nth { print $2 }' "$trace")
    [[ -n "$handle" ]] || fail "no creation number $nth by $call"
    [[ "$handle" != "(nil)" && "$handle" != 0x0 ]] || fail "$call returned a null handle"
    printf '%s' "$handle"
}

for call in clCreateContext clCreateCommandQueue clCreateProgramWithSource clCreateKernel; do
    count=$(grep -c "^$call " "$trace")
    [[ $count == 1 ]] || fail "$call made $count times, expected once"
done
count=$(grep -c '^clCreateBuffer ' "$trace")
[[ $count == 2 ]] || fail "clCreateBuffer made $count times, expected twice"

context=$(created clCreateContext) || exit 1
queue=$(created clCreateCommandQueue) || exit 1
polygon_buffer=$(created clCreateBuffer 1) || exit 1
frame_buffer=$(created clCreateBuffer 2) || exit 1
program_handle=$(created clCreateProgramWithSource) || exit 1
kernel=$(created clCreateKernel) || exit 1

distinct=$(printf '%s\n' "$context" "$queue" "$polygon_buffer" "$frame_buffer" \
    "$program_handle" "$kernel" | sort -u | wc -l)
[[ $distinct == 6 ]] || fail "the six creations do not have six distinct handles"

# A release per frame, or of the wrong buffer, needs more than one frame to
# show.
frames=$(grep -c '^clEnqueueReadBuffer$' "$trace")
[[ $frames -ge 2 ]] || fail "only $frames frame(s) traced, need at least 2"

expected="clReleaseMemObject $polygon_buffer
clReleaseMemObject $frame_buffer
clReleaseKernel $kernel
clReleaseProgram $program_handle
clReleaseCommandQueue $queue
clReleaseContext $context"
releases=$(grep '^clRelease' "$trace")
if [[ "$releases" != "$expected" ]]; then
    echo "FAIL [$case_name] releases differ"
    echo "  expected:"
    printf '%s\n' "$expected" | sed 's/^/    /'
    echo "  actual:"
    printf '%s\n' "$releases" | sed 's/^/    /'
    exit 1
fi
# Nothing of the pipeline may be used once it is released.
last=$(tail -n 6 "$trace")
[[ "$last" == "$expected" ]] || fail "calls traced after the releases"
echo "ok   [$case_name] six objects released once each, in order, after $frames frames"
