#!/usr/bin/env bash
# The program's own input beyond what window_options covers: kernel files
# that cannot be read although the path is given (a directory, a path
# through a regular file, an empty path), --seconds values that strtod
# takes but that are no usable decimal number of seconds (hexadecimal among
# them), or that it only partly takes, and --frames values that strtol
# would take but are not plain digits. Each must be refused with a message on standard error, nothing on
# standard output and exit status 2, before anything is set up.
#
# Every case but the --seconds ones carries --seconds 0, and all run with a
# shrunk polygon count, so that a case the program wrongly accepts ends
# quickly with a wrong status instead of running until the timeout.
#
# Usage: options_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/robust_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/kernels.cl"
: >"$work/plain"

seconds_message="--seconds needs a non-negative decimal number of seconds, not: "

# refused CASE MESSAGE ARG...: the program run with ARG... must exit 2 with
# "rasterizer: MESSAGE" on standard error and nothing on standard output.
refused()
{
    local case_name=$1 message=$2
    shift 2
    run_captured "$work/out" "$work/err" LD_PRELOAD="$interposer" RT_POLYGONS=200 \
        "$program" "$@"
    local ok=1
    expect_exit "$case_name" 2 "$work/err" || ok=0
    expect_stdout "$case_name" "" "$work/out" "$work/err" || ok=0
    if ! grep -qF -- "rasterizer: $message" "$work/err"; then
        echo "FAIL [$case_name] standard error lacks 'rasterizer: $message'"
        show_stderr "$work/err"
        ok=0
    fi
    report "$case_name" $ok
}

refused "--kernel names a directory" "cannot read kernel file '$work/kernels.cl': " \
    --seconds 0 --kernel "$work/kernels.cl"
refused "--kernel path through a regular file" "cannot read kernel file '$work/plain/raster.cl': " \
    --seconds 0 --kernel "$work/plain/raster.cl"
refused "--kernel empty path" "cannot read kernel file '': " --seconds 0 --kernel ""
refused "--seconds inf" "${seconds_message}inf" --seconds inf
refused "--seconds nan" "${seconds_message}nan" --seconds nan
refused "--seconds out of range" "${seconds_message}1e999" --seconds 1e999
refused "--seconds with a unit" "${seconds_message}2s" --seconds 2s
refused "--seconds empty" "${seconds_message}" --seconds ""
refused "--seconds in hexadecimal" "${seconds_message}0x10" --seconds 0x10
refused "--seconds with a leading blank" "${seconds_message} 5" --seconds " 5"
refused "--frames in hexadecimal" "--frames needs a whole number of frames of at least 1, not: 0x10" \
    --frames 0x10
refused "--frames with a sign" "--frames needs a whole number of frames of at least 1, not: +5" \
    --frames +5
refused "a bare argument" "unknown option: extra" --seconds 0 extra

[[ $failures == 0 ]] || exit 1
