#!/usr/bin/env bash
# Which kernel the program draws with on a CPU device, one case per row:
# the CPU kernel by default, the library's own with --library-kernel, a named
# file with --kernel, and the library's own again when the device's local
# memory cannot hold what the CPU kernel needs. Each case checks the note on
# standard error and, through the interposer's copy of the program text,
# that the text render() built is that kernel; and that a frame is drawn.
#
# Usage: kernel_choice_test.sh PROGRAM INTERPOSER CPU_KERNEL LIBRARY_KERNEL
set -u
program=$1
interposer=$2
cpu_kernel=$3
library_kernel=$4
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A kernel of its own: the library's text with one more line.
named_kernel="$work/named.cl"
{ echo "// a kernel named on the command line"; cat "$library_kernel"; } >"$named_kernel"

# case | arguments | extra environment | note on standard error (a pattern)
# | the kernel text render() must build
cases=(
    "on a CPU device||RT_POLYGONS=50|rasterizer: drawing with the CPU kernel (--library-kernel keeps the library's own)|$cpu_kernel"
    "--library-kernel|--library-kernel|RT_POLYGONS=50|rasterizer: drawing with the library's kernel (--library-kernel)|$library_kernel"
    "--kernel FILE|--kernel $named_kernel|RT_POLYGONS=50|rasterizer: drawing with the kernel in $named_kernel|$named_kernel"
    "local memory too small||RT_POLYGONS=50 RT_LOCAL_MEM=1024|rasterizer: drawing with the library's kernel: the CPU kernel needs [0-9]* bytes of local memory, the device has 1024|$library_kernel"
)
index=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name arguments environment note expected_kernel <<<"$entry"
    source_copy="$work/source$((index++)).cl"
    # Word splitting is wanted: no argument or value holds a space.
    # shellcheck disable=SC2086
    run_captured "$work/out" "$work/err" LD_PRELOAD="$interposer" RT_SOURCE_FILE="$source_copy" \
        $environment "$program" $arguments --seconds 0
    ok=1
    expect_status "$case_name" 0 "$work/err" || ok=0
    expect_one_frame_stdout "$case_name" "$work/out" "$work/err" || ok=0
    if ! grep -qx -- "$note" "$work/err"; then
        echo "FAIL [$case_name] expected the note '$note' on standard error, got:"
        sed 's/^/    /' "$work/err"
        ok=0
    fi
    if [[ ! -s $source_copy ]]; then
        echo "FAIL [$case_name] no program text was saved"
        ok=0
    elif ! cmp -s "$source_copy" "$expected_kernel"; then
        echo "FAIL [$case_name] render() built '$(head -n 1 "$source_copy")...', expected the text of $expected_kernel"
        ok=0
    fi
    if ((ok)); then
        echo "ok   [$case_name] $(grep -x -- "$note" "$work/err"); built $(basename "$expected_kernel")"
    else
        failures=$((failures + 1))
    fi
done
((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
