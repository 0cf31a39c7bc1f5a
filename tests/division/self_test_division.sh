#!/usr/bin/env bash
# The self-test's check on a device whose division Oclgrind's loose-division
# plugin moves: differences a division within 2.5 ulps can make pass, where
# the library's kernel draws them too; divisions moved further, and kernels
# made faulty on purpose, fail, each for its reason. The division scenes,
# in 8 x 8 groups.
# Usage: self_test_division.sh RUN_UNDER_OCLGRIND PLUGIN CHECK LIBRARY_KERNEL GPU_KERNEL
set -u
run_under_oclgrind=$1
plugin=$2
check=$3
library=$4
gpu=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# name|ulps|kernel|mutation (sed, on the kernel)|library held to|status|a line that must appear
cases=(
  "GPU kernel, moves of up to 2 ulps|2|$gpu||$library|0|^ok   .*: [0-9]* of 1024 pixels differ from the correctly rounded reference; each difference is one a division within 2.5 ulps can make, and the kernel draws the library kernel's frame$"
  "library's kernel, moves of up to 8 ulps|8|$library||-|1|^FAIL .*; [0-9]* of them beyond what a division within 2.5 ulps can make, the first at pixel"
  "ties to the later polygon, moves of up to 2 ulps|2|$library|s/if (z > z_pixel \&\&/if (z >= z_pixel \&\&/|-|1|^FAIL .*; [0-9]* of them beyond what a division within 2.5 ulps can make"
  "division by reciprocal, moves of up to 2 ulps|2|$library|0,/) \/ denominator;/s//) * (1.0f \/ denominator);/|$library|1|^FAIL .*, but the library's kernel draws otherwise on this device"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name ulps kernel mutation held status line <<<"$row"
  cp "$kernel" "$work/kernel.cl"
  if [ -n "$mutation" ]; then
    sed "$mutation" "$kernel" >"$work/kernel.cl"
    if cmp -s "$kernel" "$work/kernel.cl"; then
      echo "FAIL [$name] the mutation no longer applies to $kernel"
      failures=$((failures + 1))
      continue
    fi
  fi
  library_option=()
  [ "$held" != "-" ] && library_option=(--library "$held")
  got=0
  LOOSE_DIVISION_ULPS=$ulps "$run_under_oclgrind" --plugins "$plugin" -- \
    "$check" --kernel "$work/kernel.cl" "${library_option[@]}" >"$work/out" 2>&1 || got=$?
  # run_under_oclgrind fails with status 1 when the command does.
  if [ "$got" -ne "$status" ]; then
    echo "FAIL [$name] exit status $got, expected $status"
    sed 's/^/    /' "$work/out" | tail -n 20
    failures=$((failures + 1))
  elif ! grep -qE "$line" "$work/out"; then
    echo "FAIL [$name] no line matching: $line"
    sed 's/^/    /' "$work/out" | tail -n 20
    failures=$((failures + 1))
  else
    echo "ok   [$name] $(grep -m 1 -E "$line" "$work/out")"
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
