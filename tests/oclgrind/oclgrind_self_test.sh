#!/usr/bin/env bash
# rasterizer --self-test on the device the library picks, under Oclgrind's
# checks: Oclgrind's device answers a request for a GPU, so the program must
# not fall back to a CPU device, must choose the GPU kernel, and the GPU
# kernel must draw every scene of the self-test as the host reference does.
#
# Usage: oclgrind_self_test.sh RUN_UNDER_OCLGRIND PROGRAM
set -u
run_under_oclgrind=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$run_under_oclgrind" -- "$program" --self-test >"$work/out" 2>&1 || status=$?
cat "$work/out"
failures=0
if [ "$status" -ne 0 ]; then
    echo "FAIL the self-test under Oclgrind failed (exit status $status)"
    failures=1
fi
note="rasterizer: drawing with the GPU kernel (--library-kernel keeps the library's own)"
# The note of a first compile apart: the self-test records none.
notes=$(grep '^rasterizer: ' "$work/out" | grep -v '^rasterizer: compiling the ')
if [ "$notes" != "$note" ]; then
    echo "FAIL expected the one note '$note', got:"
    printf '%s\n' "$notes" | sed 's/^/    /'
    failures=1
fi
if ! grep -q '^self-test passed: ' "$work/out"; then
    echo "FAIL no passing verdict from the self-test"
    failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok   the GPU kernel drew every self-test scene on Oclgrind's device"
