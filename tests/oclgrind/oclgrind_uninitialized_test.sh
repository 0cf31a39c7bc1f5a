#!/usr/bin/env bash
# Why the library's kernel runs without Oclgrind's --uninitialized check: the
# check crashes Oclgrind 21.10 itself on a shuffle with an undef lane (see
# undef_shuffle_lane.cl), which the library's kernel contains and the
# baseline does not. Each row must end as it says; a row that stops
# crashing means Oclgrind has been mended, and the check can be turned on
# for the library's kernel (tests/oclgrind/CMakeLists.txt).
# Usage: oclgrind_uninitialized_test.sh WRAPPER EXACTNESS_TEST LIBRARY_KERNEL
#        BASELINE_KERNEL REDUCED_KERNEL
set -u
wrapper=$1
exactness_test=$2
library_kernel=$3
baseline_kernel=$4
reduced_kernel=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# name|kernel|Oclgrind options|--max-pairs|expected: crash or pass.
# 0 pairs is the scene of no polygons; 600 adds the small scenes, one of
# them a block of eight polygons, so the library's vector path runs.
rows=(
  "reduced case, with the check|$reduced_kernel|--uninitialized|0|crash"
  "reduced case, without it|$reduced_kernel||0|pass"
  "library's kernel, with the check|$library_kernel|--uninitialized|600|crash"
  "baseline kernel, with the check|$baseline_kernel|--uninitialized|600|pass"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name kernel options max_pairs expected <<<"$row"
  status=0
  # shellcheck disable=SC2086
  "$wrapper" $options -- "$exactness_test" --kernel "$kernel" --max-pairs "$max_pairs" \
    >"$work/out" 2>&1 || status=$?
  verdict=$(grep '^oclgrind: ' "$work/out" | tail -n 1)
  if [ "$expected" = crash ]; then
    if grep -q "^oclgrind: FAILED: .*the command crashed with" "$work/out"; then
      echo "ok   [$name] Oclgrind crashed, as it does: ${verdict#oclgrind: FAILED: }"
    else
      echo "FAIL [$name] expected Oclgrind to crash, got: $verdict"
      echo "     if Oclgrind no longer crashes here, turn --uninitialized on for the library's kernel"
      sed 's/^/    /' "$work/out" | tail -n 20
      failures=$((failures + 1))
    fi
  elif [ "$status" -eq 0 ]; then
    echo "ok   [$name] $verdict"
  else
    echo "FAIL [$name] expected a clean run, got: $verdict"
    sed 's/^/    /' "$work/out" | tail -n 30
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
