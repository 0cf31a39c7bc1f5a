#!/usr/bin/env bash
# rasterizer --self-test on Oclgrind's device with the loose-division plugin,
# which moves every quotient by up to 2 ulps as OpenCL allows: the program
# draws with the GPU kernel there, the frames of the library's kernel and
# the GPU kernel differ from the correctly rounded reference on some
# scenes, and the self-test must pass, saying that they differ only as a
# division may and that the GPU kernel draws the library kernel's frames.
# Usage: self_test_loose_division.sh RUN_UNDER_OCLGRIND PLUGIN PROGRAM
set -u
run_under_oclgrind=$1
plugin=$2
program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
LOOSE_DIVISION_ULPS=2 "$run_under_oclgrind" --plugins "$plugin" -- "$program" --self-test \
  >"$work/out" 2>&1 || status=$?
cat "$work/out"
failures=0
if [ "$status" -ne 0 ]; then
  echo "FAIL the self-test failed (exit status $status)"
  failures=1
fi
verdict="^self-test passed: [0-9]+ of [0-9]+ scenes differ from the correctly rounded reference on Oclgrind Simulator, but only as a division may differ in OpenCL \(by up to 2\.5 ulps, in a program built without -cl-fp32-correctly-rounded-divide-sqrt\), and there the GPU kernel draws the library kernel's frames; the other [0-9]+ match it$"
if ! grep -qE "$verdict" "$work/out"; then
  echo "FAIL no verdict that the frames differ only as a division may"
  failures=1
fi
if ! grep -qE "^ok   .*: [0-9]+ of [0-9]+ pixels differ from the correctly rounded reference; each difference is one a division within 2\.5 ulps can make, and the GPU kernel draws the library kernel's frame$" "$work/out"; then
  echo "FAIL no scene line naming the differing pixels"
  failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok   the self-test told the moved divisions from a fault"
