#!/usr/bin/env bash
# The Oclgrind checks can fail: kernels made faulty on purpose, each run on
# the small scenes through run_under_oclgrind.sh, must fail there, for the
# reason the row names. A fault Oclgrind must catch is one the frames do not
# always show, so its row asserts Oclgrind's own message; a wrong frame must
# fail with the first differing pixel while Oclgrind stays silent.
# Usage: oclgrind_fixtures_test.sh WRAPPER EXACTNESS_TEST LIBRARY_KERNEL BASELINE_KERNEL
#        GPU_KERNEL
set -u
wrapper=$1
exactness_test=$2
library_kernel=$3
baseline_kernel=$4
gpu_kernel=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The edge-case scenes: enough for every fault below, seconds on Oclgrind.
small_scenes=(--max-pairs 6000)

fail() {
  echo "FAIL [$1] $2"
  sed 's/^/    /' "$work/out" | tail -n 40
  failures=$((failures + 1))
}

# name|kernel|sed expression|extra Oclgrind options|expected: "report REGEX"
# (Oclgrind's log) or "frames" (a differing pixel, nothing from Oclgrind)
# |the exactness test's options (the small scenes where empty)
rows=(
  "reads one record past the end, frames right|baseline|s/^\(    uint frame_pixel = 0x22222222;\)$/\1\n    frame_pixel ^= as_uint(polygons[polygon_count * 9]) \& (uint)(id_x >> 31);/||report Invalid read of size 4 at global memory address"
  "tail loop runs one record too far|library|s/first + k < polygon_count; k++/first + k <= polygon_count; k++/||report Invalid read of size 4 at global memory address"
  "two work-items write one pixel|library|s/frame_buffer\[id_y \* WIDTH + id_x\] = frame_pixel;/frame_buffer[id_y * WIDTH + id_x \/ 2 * 2] = frame_pixel;/|--data-races|report Write-write data race at global memory address"
  "equal depth takes the later polygon|library|s/if (z > z_pixel \&\& crossing_count/if (z >= z_pixel \&\& crossing_count/||frames"
  # The GPU kernel draws its list in order of depth bound, so only the
  # index decides ties; a run's records, the sorted list and each
  # span's passed entries reach other work-items through local memory;
  # its screens may drop only what provably cannot win. Without the sort's
  # or a span's barrier several words race, reads and writes alike, and
  # which race Oclgrind names first varies from run to run.
  "GPU kernel: ties go by list order, not by index|gpu|s/(KEPT(\*z == \*z_pixel) \& KEPT((mask_t)(polygon) < \*pixel_index))/0/||frames|--local-size 16x16 --max-pairs 6000"
  "GPU kernel: the draw reads a run's records before the copy's barrier|gpu|/^            copy_run(polygons, list->index + first, entries, run, g);\$/{n;n;d}|--data-races|report Read-write data race at local memory address|--local-size 16x16 --max-pairs 6000"
  "GPU kernel: the sort's steps without their barrier|gpu|/order_pairs(list, n, step, g);/{n;n;/^        barrier(CLK_LOCAL_MEM_FENCE);\$/d}|--data-races|report [A-Za-z-]* data race at local memory address|--local-size 16x16 --max-pairs 6000"
  "GPU kernel: a span reads its passed entries before their barrier|gpu|/^        barrier(CLK_LOCAL_MEM_FENCE);\$/{N;N;s/^        barrier(CLK_LOCAL_MEM_FENCE);\n\(        if (drawing) {\n            \*pixel = walk_run(\)/\1/}|--data-races|report [A-Za-z-]* data race at local memory address|--local-size 16x16 --max-pairs 6000"
  "GPU kernel: 0.1 % slack in the span's depth cull|gpu|s/    if (z_top < threshold) {/    if (z_top < threshold * 1.001f) {/||frames|--local-size 16x16 --scenes many --max-pairs 100000"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name which expression options expected test_options <<<"$row"
  kernel=$library_kernel
  [ "$which" = baseline ] && kernel=$baseline_kernel
  [ "$which" = gpu ] && kernel=$gpu_kernel
  if [ -z "$test_options" ]; then
    test_options="${small_scenes[*]}"
  fi
  sed "$expression" "$kernel" >"$work/fixture.cl"
  if cmp -s "$kernel" "$work/fixture.cl"; then
    # The kernel text changed shape: the fixture must follow it.
    echo "    (no change made by: $expression)" >"$work/out"
    fail "$name" "the fault no longer applies to $kernel"
    continue
  fi
  status=0
  # shellcheck disable=SC2086
  "$wrapper" $options -- "$exactness_test" --kernel "$work/fixture.cl" $test_options \
    >"$work/out" 2>&1 || status=$?
  verdict=$(grep '^oclgrind: ' "$work/out" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    fail "$name" "passed under Oclgrind, expected a failure"
  elif ! grep -q '^device: Oclgrind Simulator' "$work/out"; then
    fail "$name" "did not run on Oclgrind's device"
  elif [ "${expected%% *}" = report ]; then
    message=${expected#report }
    if ! grep -q "^oclgrind: FAILED: Oclgrind reported errors: $message" "$work/out"; then
      fail "$name" "Oclgrind did not report \"$message\""
    else
      echo "ok   [$name] failed as it should: ${verdict#oclgrind: FAILED: }"
      # What the frames showed, for the record: a read past the end may
      # leave them right, so only Oclgrind's report catches it.
      grep -m 1 -E '^[0-9]+ passed, [0-9]+ failed' "$work/out" | sed 's/^/       frames: /'
    fi
  elif grep -q "Oclgrind reported errors" "$work/out"; then
    fail "$name" "Oclgrind reported errors for a kernel that is only wrong in its frames"
  elif ! grep -qE "^FAIL .*: first differing pixel \([0-9]+, [0-9]+\): expected 0x[0-9A-F]{8}, got 0x[0-9A-F]{8}" "$work/out"; then
    fail "$name" "no scene line naming the first differing pixel and both values"
  else
    echo "ok   [$name] failed as it should: $(grep -m 1 '^FAIL' "$work/out")"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
