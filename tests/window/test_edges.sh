#!/bin/bash
# The edges a newcomer meets, one row each, each holding what the user sees
# and the exit status: no OpenCL platform, --gpu-only with no GPU, no
# display (found out before any kernel is prepared), standard output closed
# under a real X display, kernel files with #include lines (found relative
# to the file; a compile error naming the included file and line, and no
# compiler chatter before the program's explanation; an include that is not
# there), names that match only a device --gpu-only leaves out or a
# platform with no device, the self-test with no platform and its plural,
# --version with --list-devices, --list-devices with --gpu-only, and --help's
# synopsis.

source "$(dirname "$0")/window_lib.sh"

make_workdir edges
clean_environment
start_xvfb
xvfb_display=$DISPLAY

mkdir "$WORK/no-vendors" "$WORK/rusticl" "$WORK/kernels" "$WORK/empty-cache" "$WORK/records"
cp /etc/OpenCL/vendors/rusticl.icd "$WORK/rusticl/"
# A kernel file that includes another from its own directory, which has an
# error on its second line; and one that includes a file that is not there.
printf '%s\n' '#include "broken_part.cl"' \
    '__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,' \
    '    int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER) {}' >"$WORK/kernels/main.cl"
printf '%s\n' '// the included part' 'float scaled(float x) { return x * undefined_factor; }' \
    >"$WORK/kernels/broken_part.cl"
printf '%s\n' '#include "not_there.cl"' >"$WORK/kernels/missing.cl"
tree_kernel="$(dirname "$0")/../../kernels/gpu_raster_kernel.cl"

no_platform_stdout="No OpenCL PlatformsNo GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp"
install_hint="install PoCL (Debian's pocl-opencl-icd) to draw on the CPU, or the GPU's OpenCL driver"
left_out='the CPU device "pthread-[^"]*" is left out, as only a GPU was asked for'

# case | environment | arguments | exit status | a line standard error must
# hold (a grep pattern; empty: none) | standard output: "-" nothing,
# "frames" a frame drawn, otherwise a grep pattern for a whole line it must
# hold | one more check (below)
cases=(
    "no OpenCL platform|OCL_ICD_VENDORS=$WORK/no-vendors|--frames 1|1|^rasterizer: cannot draw: no OpenCL platform; $install_hint\$|$no_platform_stdout|hint first"
    "--gpu-only without a GPU||--gpu-only --frames 1|1|^rasterizer: cannot draw: no OpenCL device that may draw; $left_out; install the GPU's OpenCL driver, or leave out --gpu-only to draw on a CPU device\$|No GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp|hint first"
    "no display, nothing compiled first|-u DISPLAY -u WAYLAND_DISPLAY POCL_CACHE_DIR=$WORK/empty-cache XDG_CACHE_HOME=$WORK/records|--frames 1|1|^rasterizer: no display can be opened (SDL found none and fell back to its \"offscreen\" video driver, which shows no window); check DISPLAY or WAYLAND_DISPLAY, or set SDL_VIDEODRIVER=offscreen to run without a window\$|-|nothing compiled"
    "standard output closed under a real display||--frames 3 >&-|0|^rasterizer: 3 frames drawn; |-|"
    "--kernel with an #include, the tree's GPU kernel|SDL_VIDEODRIVER=offscreen|--kernel $tree_kernel --frames 1|0|^rasterizer: drawing with the kernel in |frames|"
    "--kernel whose included file does not build|SDL_VIDEODRIVER=offscreen|--kernel $WORK/kernels/main.cl --frames 1|2|^error: $WORK/kernels/broken_part.cl:2:[0-9]*: use of undeclared identifier 'undefined_factor'|-|no chatter"
    "--kernel whose include is not there|SDL_VIDEODRIVER=offscreen|--kernel $WORK/kernels/missing.cl --frames 1|2|^rasterizer: cannot read kernel file '$WORK/kernels/not_there.cl': No such file or directory (included from '$WORK/kernels/missing.cl' line 1)\$|-|"
    "--device of a CPU device with --gpu-only|SDL_VIDEODRIVER=offscreen|--device pthread --gpu-only|2|^rasterizer: no OpenCL device matches --device 'pthread' --gpu-only; $left_out (--list-devices lists them)\$|-|"
    "--platform that offers no device|SDL_VIDEODRIVER=offscreen OCL_ICD_VENDORS=$WORK/rusticl|--platform rusticl|2|^rasterizer: no OpenCL device matches --platform 'rusticl'; the platform \"rusticl\" offers no device (--list-devices lists them)\$|-|"
    "--self-test with no platform|OCL_ICD_VENDORS=$WORK/no-vendors|--self-test|1|^rasterizer: cannot draw: no OpenCL platform; |^self-test: no OpenCL device to test (no OpenCL platform)\$|"
    "--self-test: one polygon is singular|SDL_VIDEODRIVER=offscreen|--self-test|0||^ok   plane depth (224x224, 1 polygon)\$|no plural of one"
    "--version with --list-devices: both|SDL_VIDEODRIVER=offscreen|--version --list-devices|0||^platform 0: |version too"
    "--list-devices with --gpu-only: why none would draw|SDL_VIDEODRIVER=offscreen|--list-devices --gpu-only|0||^none would draw: no OpenCL device that may draw; $left_out\$|"
    "--help's synopsis lists --help||--help|0||^ *\\[--self-test\\] \\[--list-devices\\] \\[--version\\] \\[--help\\]\$|"
)

failures=0
case_failed()
{
    echo "FAIL [$1] $2" >&2
    [[ -s $WORK/out ]] && sed 's/^/    stdout: /' "$WORK/out" | head -n 8 >&2
    [[ -s $WORK/err ]] && sed 's/^/    stderr: /' "$WORK/err" | head -n 8 >&2
    failures=$((failures + 1))
}

for entry in "${cases[@]}"; do
    IFS='|' read -r case_name environment arguments status error_line output check <<<"$entry"
    export DISPLAY=$xvfb_display
    closed=""
    if [[ $arguments == *">&-" ]]; then
        arguments=${arguments%">&-"}
        closed=yes
    fi
    rm -f "$WORK/out" "$WORK/err"
    # Word splitting of the environment and arguments is wanted: no value
    # holds a space.
    # shellcheck disable=SC2086
    if [[ -n $closed ]]; then
        timeout 120 env $environment "$WT_PROGRAM" $arguments 2>"$WORK/err" >&-
    else
        timeout 120 env $environment "$WT_PROGRAM" $arguments >"$WORK/out" 2>"$WORK/err"
    fi
    actual=$?
    touch "$WORK/out"
    if [[ $actual != "$status" ]]; then
        case_failed "$case_name" "exit status $actual, expected $status"
        continue
    fi
    if [[ -n $error_line ]] && ! grep -q -- "$error_line" "$WORK/err"; then
        case_failed "$case_name" "standard error lacks a line matching '$error_line'"
        continue
    fi
    case $output in
    -) [[ -s $WORK/out ]] && { case_failed "$case_name" "expected nothing on standard output"; continue; } ;;
    frames) grep -q ' fps$' "$WORK/out" || { case_failed "$case_name" "no frame drawn"; continue; } ;;
    *) grep -q -- "$output" "$WORK/out" ||
        { case_failed "$case_name" "standard output lacks a line matching '$output'"; continue; } ;;
    esac
    case $check in
    "hint first")
        # The program's line comes before the library's own output ends
        # the run: standard error is written first, and the library's
        # lines stay exactly as they are.
        [[ $(grep -c . "$WORK/err") == 1 ]] ||
            { case_failed "$case_name" "expected the one line on standard error"; continue; }
        [[ $(cat "$WORK/out") == "$output" ]] ||
            { case_failed "$case_name" "the library's output changed"; continue; } ;;
    "nothing compiled")
        [[ -z $(ls -A "$WORK/empty-cache") ]] ||
            { case_failed "$case_name" "a kernel was compiled before the display was found missing"; continue; }
        grep -q 'compiling the' "$WORK/err" &&
            { case_failed "$case_name" "the compile note came before the display's failure"; continue; } ;;
    "no chatter")
        # Every line before the program's explanation is its own.
        explanation=$(grep -n '^rasterizer: the kernel in ' "$WORK/err" | head -n 1 | cut -d: -f1)
        if [[ -z $explanation ]] || head -n "$((explanation - 1))" "$WORK/err" | grep -qv '^rasterizer: '; then
            case_failed "$case_name" "lines other than the program's come before its explanation"
            continue
        fi
        grep -q 'error generated' "$WORK/err" &&
            { case_failed "$case_name" "the compiler's own 'error generated' line was passed on"; continue; } ;;
    "no plural of one")
        grep -q ' 1 polygons)' "$WORK/out" && { case_failed "$case_name" "'1 polygons'"; continue; } ;;
    "version too")
        grep -q '^rasterizer [0-9]' "$WORK/out" || { case_failed "$case_name" "no version line"; continue; } ;;
    esac
    echo "ok   [$case_name] exit $actual"
done
((failures == 0)) || fail "$failures edge case(s) failed"
