#!/bin/bash
# Two render() calls in one host process: each sets up (its own set-up
# line), draws at least one frame, takes the quit its helper thread posts
# and returns, and the host then exits with status 0.

source "$(dirname "$0")/window_lib.sh"

make_workdir two_renders
clean_environment
start_xvfb

# This host links the library alone, without librasterizer_fast, whose copy
# of the CPU-device layer's entry points gives the program its CPU device;
# the layer is preloaded here instead, in front of the interposer.
export LD_PRELOAD="$WT_CPU_LAYER:$WT_INTERPOSER" RT_POLYGONS=200

launch 180 run "$WT_TWO_RENDERS"
finish run
if [[ $RUN_STATUS -ne 0 ]]; then
    dump_run run
    fail "two renders: expected exit status 0, got $RUN_STATUS"
fi

file="$WORK/run.out"
ends_in_newline "$file" ||
    fail "two renders: standard output is empty or does not end in a newline"
mapfile -t lines <"$file"
setups=()
for i in "${!lines[@]}"; do
    [[ ${lines[i]} == "$SETUP_LINE" ]] && setups+=("$i")
done
((${#setups[@]} == 2)) ||
    fail "two renders: expected 2 '$SETUP_LINE' lines, got ${#setups[@]}"
((setups[0] == 0)) ||
    fail "two renders: line 1: expected '$SETUP_LINE', got '${lines[0]}'"

# Split at the second set-up line; each part is the output of one call.
head -n "${setups[1]}" "$file" >"$WORK/call1.out"
tail -n +"$((setups[1] + 1))" "$file" >"$WORK/call2.out"
check_run_output "two renders, call 1" call1
check_run_output "two renders, call 2" call2
for call in 1 2; do
    grep -qx "two_renders: render() call $call returned" "$WORK/run.err" ||
        fail "two renders: call $call did not report its return on standard error"
done
echo "two renders: $(frame_count call1) and $(frame_count call2) frame(s), exit 0"
