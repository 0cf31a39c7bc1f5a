#!/bin/bash
# The program's command line: --seconds 0, --kernel with a kernel that does
# not build and with a file that is not there, usage errors, --help; and the
# note about running on the CPU device goes to standard error only.

source "$(dirname "$0")/window_lib.sh"

make_workdir options
clean_environment
start_xvfb
export LD_PRELOAD="$WT_INTERPOSER" RT_POLYGONS=200

readonly CPU_NOTE="running on the CPU device"

# run_case NAME SECONDS ARGS...: runs the program to its end.
run_case()
{
    local name=$1 seconds=$2
    shift 2
    launch "$seconds" "$name" "$WT_PROGRAM" "$@"
    finish "$name"
    if grep -q "$CPU_NOTE" "$WORK/$name.out"; then
        fail "$name: the CPU-device note is on standard output"
    fi
}

expect_empty_stdout()
{
    [[ ! -s $WORK/$2.out ]] ||
        fail "$1: expected nothing on standard output, got: $(<"$WORK/$2.out")"
}

# --seconds 0: the set-up line and exactly one frame.
run_case seconds0 120 --seconds 0
expect_status "--seconds 0" 0 "$RUN_STATUS"
check_run_output "--seconds 0" seconds0
lines=$(wc -l <"$WORK/seconds0.out")
((lines == 3)) ||
    fail "--seconds 0: expected exactly 3 lines (one frame), got $lines"
grep -q "$CPU_NOTE" "$WORK/seconds0.err" ||
    fail "--seconds 0: no '$CPU_NOTE' note on standard error: $(<"$WORK/seconds0.err")"

# --kernel with text that does not build: CL_BUILD_PROGRAM_FAILURE (-11)
# from the checked clBuildProgram call, after the set-up line.
printf '__kernel void raster_kernel(__global float *p) { this does not compile }\n' \
    >"$WORK/broken.cl"
run_case broken_kernel 120 --kernel "$WORK/broken.cl"
expect_status "--kernel broken.cl" 1 "$RUN_STATUS"
expected_error="ERROR :O   -11, line 205 at file main_GPU.cpp"
ends_in_newline "$WORK/broken_kernel.out" ||
    fail "--kernel broken.cl: standard output is empty or does not end in a newline"
first=$(head -n 1 "$WORK/broken_kernel.out")
last=$(tail -n 1 "$WORK/broken_kernel.out")
[[ $first == "$SETUP_LINE" ]] ||
    fail "--kernel broken.cl: line 1: expected '$SETUP_LINE', got '$first'"
[[ $last == "$expected_error" ]] ||
    fail "--kernel broken.cl: last line: expected '$expected_error', got '$last'"
grep -q "$CPU_NOTE" "$WORK/broken_kernel.err" ||
    fail "--kernel broken.cl: no '$CPU_NOTE' note on standard error"

# --kernel with a file that is not there: a usage-class error naming it,
# before anything is set up.
missing="$WORK/no_such_kernel.cl"
run_case missing_kernel 30 --kernel "$missing"
expect_status "--kernel missing file" 2 "$RUN_STATUS"
expect_empty_stdout "--kernel missing file" missing_kernel
grep -qF "$missing" "$WORK/missing_kernel.err" ||
    fail "--kernel missing file: standard error does not name '$missing': $(<"$WORK/missing_kernel.err")"

# Usage errors: case | what standard error must say | arguments
usage_cases=(
    "unknown option|unknown option: --bogus|--bogus"
    "negative seconds|--seconds needs a non-negative number of seconds, not: -1|--seconds -1"
    "seconds not a number|--seconds needs a non-negative number of seconds, not: abc|--seconds abc"
    "seconds without value|missing value after --seconds|--seconds"
    "kernel without value|missing value after --kernel|--kernel"
)
index=0
for entry in "${usage_cases[@]}"; do
    IFS='|' read -r case_name message arguments <<<"$entry"
    name="usage$((index++))"
    # Word splitting of the arguments is wanted: none holds a space.
    # shellcheck disable=SC2086
    run_case "$name" 30 $arguments
    expect_status "$case_name ($arguments)" 2 "$RUN_STATUS"
    expect_empty_stdout "$case_name ($arguments)" "$name"
    grep -qF "rasterizer: $message" "$WORK/$name.err" ||
        fail "$case_name ($arguments): expected 'rasterizer: $message' on standard error, got: $(<"$WORK/$name.err")"
done

# --help: usage on standard output, status 0, nothing started.
run_case help 30 --help
expect_status "--help" 0 "$RUN_STATUS"
first=$(head -n 1 "$WORK/help.out")
[[ $first == "Usage: rasterizer "* ]] ||
    fail "--help: line 1: expected 'Usage: rasterizer ...', got '$first'"
for option in --seconds --kernel --gpu-only --help; do
    grep -q -- "^ *$option" "$WORK/help.out" ||
        fail "--help: the usage does not describe $option"
done
[[ ! -s $WORK/help.err ]] ||
    fail "--help: expected nothing on standard error, got: $(<"$WORK/help.err")"
echo "options: all cases as expected"
