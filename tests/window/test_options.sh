#!/bin/bash
# The program's command line: --seconds 0, --frames N and the summary,
# --option=value, --version, --kernel with kernels the library could not
# draw with and with a file that is not there, usage errors, --help; and the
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

# --frames N, also as --frames=N: exactly N frames, and the summary on
# standard error counts them, the first frame apart.
summary_re='^rasterizer: 3 frames drawn; frame 1: [0-9]+\.[0-9]{2} fps; frames 2 to 3: median [0-9]+\.[0-9]{2} fps, min [0-9]+\.[0-9]{2}, max [0-9]+\.[0-9]{2}; frame time mean ([0-9]+\.[0-9]{2}) ms, 99th percentile ([0-9]+\.[0-9]{2}) ms$'
for arguments in "--frames 3" "--frames=3"; do
    name="frames${arguments//[ =]/_}"
    # shellcheck disable=SC2086
    run_case "$name" 120 $arguments
    expect_status "$arguments" 0 "$RUN_STATUS"
    check_run_output "$arguments" "$name"
    (($(frame_count "$name") == 3)) ||
        fail "$arguments: expected exactly 3 frames, got $(frame_count "$name")"
    summary=$(tail -n 1 "$WORK/$name.err")
    [[ $summary =~ $summary_re ]] ||
        fail "$arguments: the last line on standard error is not the summary of 3 frames: '$summary'"
    # Frames 2 and 3's times from their own rates: the mean, and the slower
    # of the two as the 99th percentile of two.
    expected_times=$(sed -n 's/ fps$//p' "$WORK/$name.out" | awk 'NR > 1 {
        t = 1000 / $1; sum += t; if (t > slowest) slowest = t }
        END { printf "%.2f %.2f", sum / (NR - 1), slowest }')
    [[ "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}" == "$expected_times" ]] ||
        fail "$arguments: frame times '${BASH_REMATCH[1]} ${BASH_REMATCH[2]}' ms, from the rates '$expected_times'"
done
# A single frame's summary, and --seconds=0 as --seconds 0.
run_case seconds_equals 120 --seconds=0
expect_status "--seconds=0" 0 "$RUN_STATUS"
(($(frame_count seconds_equals) == 1)) ||
    fail "--seconds=0: expected exactly 1 frame, got $(frame_count seconds_equals)"
[[ $(tail -n 1 "$WORK/seconds_equals.err") =~ ^rasterizer:\ 1\ frame\ drawn\;\ frame\ 1:\ [0-9]+\.[0-9]{2}\ fps$ ]] ||
    fail "--seconds=0: no one-frame summary: '$(tail -n 1 "$WORK/seconds_equals.err")'"

# --version: the version, and the platform and device that would draw, on
# standard output; nothing drawn.
run_case version 60 --version
expect_status "--version" 0 "$RUN_STATUS"
version_re='^rasterizer [0-9]+\.[0-9]+\.[0-9]+
OpenCL platform: .+
OpenCL device: .+$'
[[ $(<"$WORK/version.out") =~ $version_re ]] ||
    fail "--version: expected the version, the platform and the device, got: $(<"$WORK/version.out")"

# --kernel FILE that the library could not draw with: the program builds it
# on the device before render() and stops with status 2, nothing on
# standard output, the reason (the compiler's own message where it does not
# build) and the entry point the library binds on standard error.
library_kernel="$(dirname "$0")/../../kernels/raster_kernel.cl"
printf '__kernel void raster_kernel(__global float *p) { this does not compile }\n' \
    >"$WORK/syntax.cl"
sed 's/void raster_kernel(/void draw_kernel(/' "$library_kernel" >"$WORK/unnamed.cl"
sed 's/int polygon_count,/float polygon_count,/' "$library_kernel" >"$WORK/wrong_type.cl"
sed -e '1i #define SHOW_Z_BUFFER 0' -e 's/int HEIGHT,/int HEIGHT)/' -e '/^ *int SHOW_Z_BUFFER)$/d' \
    "$library_kernel" >"$WORK/five_arguments.cl"
contract_lines=("__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,"
    "int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)")
# case | file | what standard error must say (an extended pattern)
kernel_file_cases=(
    "syntax error|syntax.cl|it does not build \(OpenCL status -11\); the compiler's log:|undeclared identifier 'this'"
    "no raster_kernel|unnamed.cl|it defines no kernel named raster_kernel \(its kernels: draw_kernel\)|"
    "wrong argument type|wrong_type.cl|argument 2 is float, where the library binds int polygon_count|"
    "five arguments|five_arguments.cl|raster_kernel takes 5 arguments, where the library binds 6|"
)
for entry in "${kernel_file_cases[@]}"; do
    IFS='|' read -r case_name file reason compiler <<<"$entry"
    name="kernel_${file%.cl}"
    if cmp -s "$WORK/$file" "$library_kernel"; then
        fail "$case_name: the mutation no longer applies to $library_kernel"
    fi
    run_case "$name" 120 --kernel "$WORK/$file"
    expect_status "--kernel $file ($case_name)" 2 "$RUN_STATUS"
    expect_empty_stdout "--kernel $file ($case_name)" "$name"
    err="$WORK/$name.err"
    grep -qE "^rasterizer: the kernel in $WORK/$file cannot run on \".*\": $reason" "$err" ||
        fail "$case_name: no line giving the reason '$reason': $(<"$err")"
    [[ -z $compiler ]] || grep -qE "$compiler" "$err" ||
        fail "$case_name: the compiler's message '$compiler' is not shown: $(<"$err")"
    for line in "${contract_lines[@]}"; do
        grep -qF -- "$line" "$err" ||
            fail "$case_name: the entry point the library binds is not shown: $(<"$err")"
    done
    echo "--kernel $file: $case_name, status 2"
done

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
    "negative seconds|--seconds needs a non-negative decimal number of seconds, not: -1|--seconds -1"
    "seconds not a number|--seconds needs a non-negative decimal number of seconds, not: abc|--seconds abc"
    "seconds without value|missing value after --seconds|--seconds"
    "kernel without value|missing value after --kernel|--kernel"
    "no frames|--frames needs a whole number of frames of at least 1, not: 0|--frames 0"
    "frames not whole|--frames needs a whole number of frames of at least 1, not: 2.5|--frames=2.5"
    "frames without value|missing value after --frames|--frames"
    "a value for a switch|this option takes no value: --gpu-only=yes|--gpu-only=yes"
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
for option in --seconds --frames --kernel --platform --device --gpu-only --library-kernel \
    --self-test --list-devices --version --help; do
    grep -q -- "^ *$option" "$WORK/help.out" ||
        fail "--help: the usage does not describe $option"
done
[[ ! -s $WORK/help.err ]] ||
    fail "--help: expected nothing on standard error, got: $(<"$WORK/help.err")"
echo "options: all cases as expected"
