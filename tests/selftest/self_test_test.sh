#!/usr/bin/env bash
# rasterizer --self-test: passes with the library's kernel, and fails
# clearly, naming the scene, the first differing pixel and both values, for
# kernels that compute as a device with different division or contraction
# would, each for its reason: a kernel that divides by a reciprocal differs
# from the reference only as a division within 2.5 ulps can make it, but
# not as the library's kernel draws on the same device; one that contracts
# differs beyond what such a division can make.
# Usage: self_test_test.sh PROGRAM KERNEL_FILE [MUTATION...]
#   MUTATION: the names of the mutations to try (all by default); a device
#   whose compiler never contracts (rusticl) draws the contracted kernel's
#   frames exactly, so there that one is no fault.
set -u
program=$1
kernel=$2
shift 2
wanted=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL [$1] $2"
  sed 's/^/    /' "$work/out" | tail -n 30
  failures=$((failures + 1))
}

status=0
timeout 120 "$program" --self-test >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -ne 0 ]; then
  fail "library kernel" "exit status $status, expected 0"
elif ! tail -n 1 "$work/out" | grep -q "^self-test passed: all [0-9]* scenes match the reference on "; then
  fail "library kernel" "no passing verdict"
elif grep -q "^FAIL" "$work/out"; then
  fail "library kernel" "a scene failed"
else
  echo "ok   [library kernel] $(tail -n 1 "$work/out")"
fi

# name|sed expression|the reason a failing scene's line gives: each turns
# the library's kernel into one that a device with other arithmetic would
# effectively run.
mutations=(
  "division by reciprocal|0,/) \/ denominator;/s//) * (1.0f \/ denominator);/|, but the library's kernel draws otherwise on this device"
  "contraction allowed|s/#pragma OPENCL FP_CONTRACT OFF/#pragma OPENCL FP_CONTRACT ON/|; [0-9]+ of them beyond what a division within 2.5 ulps can make"
)
for row in "${mutations[@]}"; do
  name=${row%%|*}
  rest=${row#*|}
  expression=${rest%|*}
  reason=${rest##*|}
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qxF "$name"; then
    continue
  fi
  sed "$expression" "$kernel" >"$work/mutant.cl"
  if cmp -s "$kernel" "$work/mutant.cl"; then
    # The kernel text changed shape: the mutation must follow it.
    fail "$name" "the mutation no longer applies to $kernel"
    continue
  fi
  status=0
  timeout 120 "$program" --self-test --kernel "$work/mutant.cl" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 1 ]; then
    fail "$name" "exit status $status, expected 1"
  elif ! tail -n 1 "$work/out" | grep -q "^self-test FAILED: [0-9]* of [0-9]* scenes differ"; then
    fail "$name" "no failing verdict"
  elif ! grep -qE "^FAIL .*: first differing pixel \([0-9]+, [0-9]+\): expected 0x[0-9A-F]{8}, got 0x[0-9A-F]{8}" "$work/out"; then
    fail "$name" "no scene line naming the first differing pixel and both values"
  elif ! grep -E "^FAIL " "$work/out" | grep -qE -- "$reason"; then
    fail "$name" "no failing scene line giving the reason: $reason"
  else
    echo "ok   [$name] $(grep -m 1 '^FAIL' "$work/out")"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
