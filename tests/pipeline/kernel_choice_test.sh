#!/usr/bin/env bash
# Which kernel the program draws with, one case per row. The candidates are
# the CPU kernel and the GPU kernel, each where the device's local memory
# holds it; the device's kind puts one first (on a GPU the GPU kernel, on a
# CPU device the CPU kernel), untimed, and the other is built only where
# that one does not draw the start-up check's scenes as the library's kernel
# does; the library's own draws where neither can. A device of another
# kind builds both and times them on a block of a real-size scene, the
# faster first. Also --library-kernel and --kernel FILE. A kernel that
# differs or does not build stands for a driver whose compiler treats it
# otherwise: the interposer builds another text whenever its text is asked
# for (RT_REPLACE_SOURCE). The interposer's RT_DEVICE_TYPE makes the device
# report itself a GPU (as a GPU's driver would) or an accelerator.
#
# Each case checks that the program's own lines on standard error, but for
# the one about the CPU device, the compile note and the run's summary, are
# exactly the expected note (a pattern); through the interposer's copy of the program
# text, that the text render() built is that kernel; through its trace of
# the calls made before render(), how many programs the start-up check (or
# the check of a named kernel file) built and that it released every OpenCL
# object it made; and that a frame is drawn.
#
# Usage: kernel_choice_test.sh PROGRAM INTERPOSER CPU_KERNEL LIBRARY_KERNEL GPU_KERNEL
set -u
program=$1
interposer=$2
cpu_kernel=$3
library_kernel=$4
gpu_kernel=$5
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A kernel of its own: the library's text with one more line.
named_kernel="$work/named.cl"
{ echo "// a kernel named on the command line"; cat "$library_kernel"; } >"$named_kernel"
# What render() builds of it: the file's text behind a line marker, so that
# a compiler's message names the file on disk.
named_built="$work/named_built.cl"
{ echo "#line 1 \"$named_kernel\""; cat "$named_kernel"; } >"$named_built"

# The fast kernels with slack in a depth bound (pipeline_lib.sh); where one
# differs, the deepest polygon must win every pixel, taking colour 1024 of
# 1064.
make_slack_kernels "$work" "$cpu_kernel" "$gpu_kernel"
slack_kernel="$work/cpu_slack.cl"
gpu_slack_kernel="$work/gpu_slack.cl"
deepest_colour=$(printf '0x%08X' $(((0xFFFFFFFF / 1064) * 1025)))

broken_kernel="$work/broken.cl"
echo "__kernel void raster_kernel(" >"$broken_kernel"

cpu_differs="the CPU kernel differs from the library's on scene \"$slack_scene\" at pixel ([0-9]*, [0-9]*): 0x[0-9A-F]\{8\} instead of $deepest_colour"
gpu_differs="the GPU kernel differs from the library's on scene \"$slack_scene\" at pixel ([0-9]*, [0-9]*): 0x[0-9A-F]\{8\} instead of $deepest_colour"
cpu_unbuilt="the CPU kernel could not be checked against the library's (the CPU kernel: clBuildProgram failed: -11)"
usual="(--library-kernel keeps the library's own)"
# case | arguments | extra environment | note on standard error (a pattern)
# | the kernel text render() must build | programs built before render() |
# the work-group shape of render()'s launch: on a CPU device the CPU
# kernel's 8 x 8 for every kernel; on a GPU each fast kernel's own, and the
# library's kernel as the driver chooses
cases=(
    "on a CPU device, the CPU kernel untimed and the GPU kernel never built||RT_POLYGONS=50|rasterizer: drawing with the CPU kernel $usual|$cpu_kernel|2|8x8"
    "--library-kernel|--library-kernel|RT_POLYGONS=50|rasterizer: drawing with the library's kernel (--library-kernel)|$library_kernel|0|8x8"
    "--kernel FILE|--kernel $named_kernel|RT_POLYGONS=50|rasterizer: drawing with the kernel in $named_kernel|$named_built|1|8x8"
    "local memory too small for either||RT_POLYGONS=50 RT_LOCAL_MEM=1024|rasterizer: drawing with the library's kernel: the CPU kernel needs [0-9]* bytes of local memory, the device has 1024; the GPU kernel needs [0-9]* bytes of local memory, the device has 1024|$library_kernel|2|8x8"
    "CPU kernel differs: the GPU kernel||RT_POLYGONS=50 RT_REPLACE_SOURCE=$cpu_kernel:$slack_kernel|rasterizer: drawing with the GPU kernel: $cpu_differs|$gpu_kernel|3|8x8"
    "CPU kernel does not build: the GPU kernel||RT_POLYGONS=50 RT_REPLACE_SOURCE=$cpu_kernel:$broken_kernel|rasterizer: drawing with the GPU kernel: $cpu_unbuilt|$gpu_kernel|3|8x8"
    "both differ||RT_POLYGONS=50 RT_REPLACE_SOURCE=$cpu_kernel:$slack_kernel,$gpu_kernel:$gpu_slack_kernel|rasterizer: drawing with the library's kernel: $cpu_differs; $gpu_differs|$library_kernel|3|8x8"
    "on a GPU, the GPU kernel untimed, though the CPU kernel is the faster on this CPU||RT_POLYGONS=50 RT_DEVICE_TYPE=gpu|rasterizer: drawing with the GPU kernel $usual|$gpu_kernel|2|16x16"
    "on a GPU, the GPU kernel differs: the CPU kernel||RT_POLYGONS=50 RT_DEVICE_TYPE=gpu RT_REPLACE_SOURCE=$gpu_kernel:$gpu_slack_kernel|rasterizer: drawing with the CPU kernel: $gpu_differs|$cpu_kernel|3|8x8"
    "on a GPU, the CPU kernel that would not build is never built||RT_POLYGONS=50 RT_DEVICE_TYPE=gpu RT_REPLACE_SOURCE=$cpu_kernel:$broken_kernel|rasterizer: drawing with the GPU kernel $usual|$gpu_kernel|2|16x16"
    "--library-kernel on a GPU|--library-kernel|RT_POLYGONS=50 RT_DEVICE_TYPE=gpu|rasterizer: drawing with the library's kernel (--library-kernel)|$library_kernel|0|runtime"
    "on a GPU, the GPU kernel differs and the CPU kernel does not build||RT_POLYGONS=50 RT_DEVICE_TYPE=gpu RT_REPLACE_SOURCE=$cpu_kernel:$broken_kernel,$gpu_kernel:$gpu_slack_kernel|rasterizer: drawing with the library's kernel: $gpu_differs; $cpu_unbuilt|$library_kernel|3|runtime"
    "on a device of another kind, both timed and the faster first||RT_POLYGONS=50 RT_DEVICE_TYPE=accelerator|rasterizer: drawing with the CPU kernel $usual|$cpu_kernel|3|8x8"
    "on a device of another kind, the faster differs: the slower||RT_POLYGONS=50 RT_DEVICE_TYPE=accelerator RT_REPLACE_SOURCE=$cpu_kernel:$slack_kernel|rasterizer: drawing with the GPU kernel: $cpu_differs|$gpu_kernel|3|8x8"
)

# The start-up check's objects in a trace of creations and releases: each
# released once, after its creation, and none left. Prints what is wrong.
check_objects_released()
{
    awk '
        function kind(call) {
            if (call == "clCreateContext" || call == "clReleaseContext") return "context"
            if (call == "clCreateCommandQueue" || call == "clReleaseCommandQueue") return "queue"
            if (call == "clCreateBuffer" || call == "clReleaseMemObject") return "buffer"
            if (call == "clCreateProgramWithSource" || call == "clReleaseProgram") return "program"
            if (call == "clCreateKernel" || call == "clReleaseKernel") return "kernel"
            return ""
        }
        NF == 2 && kind($1) != "" {
            key = kind($1) " " $2
            if ($1 ~ /^clCreate/) {
                if ($2 == "(nil)" || $2 == "0x0") next
                if (key in live) { print "created twice without a release: " key; bad = 1 }
                live[key] = 1
            } else if (key in live) {
                delete live[key]
            } else {
                print "released without a creation: " key; bad = 1
            }
        }
        END {
            for (key in live) { print "never released: " key; bad = 1 }
            exit bad
        }' "$1"
}

index=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name arguments environment note expected_kernel host_programs shape <<<"$entry"
    source_copy="$work/source$index.cl"
    host_trace="$work/host$((index++)).trace"
    # Word splitting is wanted: no argument or value holds a space.
    # shellcheck disable=SC2086
    shape_file="$work/shape$index"
    run_captured "$work/out" "$work/err" LD_PRELOAD="$interposer" RT_SOURCE_FILE="$source_copy" \
        RT_HOST_TRACE="$host_trace" RT_SHAPE_FILE="$shape_file" $environment "$program" \
        $arguments --seconds 0
    ok=1
    expect_status "$case_name" 0 "$work/err" || ok=0
    expect_one_frame_stdout "$case_name" "$work/out" "$work/err" || ok=0
    # The runtime's compiler may add lines of its own; the program's start
    # with its name.
    notes=$(grep '^rasterizer: ' "$work/err" | grep -v '^rasterizer: no OpenCL GPU found; ' |
        grep -v '^rasterizer: compiling the ' |
        grep -v '^rasterizer: [0-9]* frames\? drawn; ')
    if ! grep -qx -- "$note" <<<"$notes" || [[ $(grep -c . <<<"$notes") != 1 ]]; then
        echo "FAIL [$case_name] expected the one note '$note' on standard error, got:"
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
    if [[ $(cat "$shape_file" 2>/dev/null) != "$shape" ]]; then
        echo "FAIL [$case_name] render() launched in '$(cat "$shape_file" 2>/dev/null)', expected '$shape'"
        ok=0
    fi
    built=0
    [[ -e $host_trace ]] && built=$(grep -c '^clCreateProgramWithSource ' "$host_trace")
    if [[ $built != "$host_programs" ]]; then
        echo "FAIL [$case_name] $built program(s) built before render(), expected $host_programs"
        ok=0
    fi
    if [[ -e $host_trace ]] && ! problems=$(check_objects_released "$host_trace"); then
        echo "FAIL [$case_name] the OpenCL objects made before render():"
        sed 's/^/    /' <<<"$problems"
        ok=0
    fi
    if ((ok)); then
        echo "ok   [$case_name] $notes; built $(basename "$expected_kernel"), $built program(s) before render()"
    else
        failures=$((failures + 1))
    fi
done
((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
