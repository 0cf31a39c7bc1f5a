#!/usr/bin/env bash
# kernel_source set by a host to text the runtime rejects: render() must end
# the process with the ERROR line of the checked call that rejects it and
# exit status 1, after the set-up line and with nothing else on standard
# output; never a signal, never a hang.
#
# What this machine's runtime (ocl-icd 2.3 in front of PoCL 3.1) answers:
#   broken  clBuildProgram        CL_BUILD_PROGRAM_FAILURE (-11), line 205
#   empty   clCreateKernel        CL_INVALID_KERNEL_NAME (-46), line 208:
#           an empty text builds, into a program without raster_kernel
#   null    clCreateProgramWithSource  CL_INVALID_VALUE (-30), line 202
#
# Usage: hostile_source_test.sh HOST CPU_LAYER
set -u
host=$1
cpu_layer=$2
source "$(dirname "$0")/robust_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# case | status | line
cases=(
    "broken|-11|205"
    "empty|-46|208"
    "null|-30|202"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name status line <<<"$entry"
    # The host links the library alone, without librasterizer_fast: the
    # layer is preloaded to give it the CPU device.
    run_captured "$work/out" "$work/err" LD_PRELOAD="$cpu_layer" "$host" "$case_name"
    ok=1
    expect_exit "kernel_source $case_name" 1 "$work/err" || ok=0
    expect_stdout "kernel_source $case_name" \
        "$setup_line"$'\n'"ERROR :O   $status, line $line at file main_GPU.cpp"$'\n' \
        "$work/out" "$work/err" || ok=0
    report "kernel_source $case_name: ERROR $status at line $line, exit 1" $ok
done

[[ $failures == 0 ]] || exit 1
