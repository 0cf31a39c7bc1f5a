#!/usr/bin/env bash
# The program's choice of kernel on rusticl's llvmpipe device (the caller
# makes it the only platform): a fast kernel, the one the note names, draws
# by default; with both fast kernels planted with slack in a depth bound, as
# a compiler that treats them otherwise would leave them, the start-up
# check catches each one that fits the device and the library's kernel
# draws.
#
# Usage: rusticl_choice_test.sh PROGRAM INTERPOSER CPU_KERNEL GPU_KERNEL LIBRARY_KERNEL
set -u
program=$1
interposer=$2
cpu_kernel=$3
gpu_kernel=$4
library_kernel=$5
source "$(dirname "$0")/../pipeline/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

make_slack_kernels "$work" "$cpu_kernel" "$gpu_kernel"

# run_program CASE [VAR=VALUE ...]: one frame of 50 polygons; leaves the
# program's note (its line but for the one about the CPU device) in $note.
run_program()
{
    local case_name=$1
    shift
    run_captured "$work/out" "$work/err" LD_PRELOAD="$interposer" RT_POLYGONS=50 \
        RT_SOURCE_FILE="$work/source.cl" "$@" "$program" --seconds 0
    cat "$work/err"
    note=$(grep '^rasterizer: drawing with ' "$work/err")
    expect_status "$case_name" 0 "$work/err" && expect_one_frame_stdout "$case_name" "$work/out" "$work/err"
}

# built_text_is CASE FILE: render() built the text of FILE.
built_text_is()
{
    if ! cmp -s "$work/source.cl" "$2"; then
        echo "FAIL [$1] render() built '$(head -n 1 "$work/source.cl")...', expected the text of $2"
        return 1
    fi
}

case_name="a fast kernel by default"
if run_program "$case_name"; then
    case "$note" in
        "rasterizer: drawing with the CPU kernel"*) expected=$cpu_kernel ;;
        "rasterizer: drawing with the GPU kernel"*) expected=$gpu_kernel ;;
        *) expected="" ;;
    esac
    if [[ -z $expected ]]; then
        echo "FAIL [$case_name] the note names no fast kernel: '$note'"
        failures=$((failures + 1))
    elif built_text_is "$case_name" "$expected"; then
        echo "ok   [$case_name] $note"
    else
        failures=$((failures + 1))
    fi
else
    failures=$((failures + 1))
fi

case_name="both fast kernels differ: the library's kernel"
scene="on scene \"$slack_scene\" at pixel"
if run_program "$case_name" RT_REPLACE_SOURCE="$cpu_kernel:$work/cpu_slack.cl,$gpu_kernel:$work/gpu_slack.cl"; then
    ok=1
    [[ $note == "rasterizer: drawing with the library's kernel: "* ]] || ok=0
    # Each fast kernel is ruled out by the check: the GPU kernel on the
    # slack scene, the CPU kernel on it or earlier, as llvmpipe ends a
    # vector of work-items' loops after 65,535 iterations in all and the
    # check's scenes of thousands of polygons no bound rules out run past
    # that; or where a kernel does not fit the device, by its local memory.
    grep -qE "the GPU kernel (differs from the library's $scene|needs [0-9]+ bytes of local memory)" \
        <<<"$note" || ok=0
    grep -qE "the CPU kernel (differs from the library's on scene \"[^\"]+\" at pixel|needs [0-9]+ bytes of local memory)" \
        <<<"$note" || ok=0
    if ((ok)) && built_text_is "$case_name" "$library_kernel"; then
        echo "ok   [$case_name] $note"
    else
        echo "FAIL [$case_name] note: '$note'"
        failures=$((failures + 1))
    fi
else
    failures=$((failures + 1))
fi
((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
