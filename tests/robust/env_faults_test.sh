#!/usr/bin/env bash
# The program in environments that lack something, each run under timeout
# (a hang or a crash fails its case):
#
#   no display at all       DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER
#                           unset: SDL falls back to a driver that needs no
#                           display and one frame is drawn, exit 0
#   DISPLAY of no X server  the same: the X11 driver fails to connect and
#                           SDL falls back
#   vendor file naming a missing library
#                           the loader finds no usable platform: the two
#                           "not found" messages, then the polygon buffer's
#                           creation fails on the null context (-34, line
#                           194), exit 1
#
# An empty vendors folder (pipeline_no_platform) and a video driver that does
# not exist (window_display_failure) are tested where they belong.
#
# Usage: env_faults_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/robust_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A display number that no X server here owns: neither its socket nor its
# lock file exists.
absent_display=4242
while [[ -e /tmp/.X11-unix/X$absent_display || -e /tmp/.X$absent_display-lock ]]; do
    absent_display=$((absent_display + 1))
done

mkdir "$work/vendors"
echo "$work/no_such_dir/libOpenCL_vendor.so" >"$work/vendors/missing.icd"

# Without its newline, which the table's one-line entries cannot hold.
no_platform_output="No OpenCL PlatformsNo GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp"

# case | status | expected stdout, one line ("one frame": the set-up line
# and one frame) | env arguments applied over the clean environment
cases=(
    "no display|0|one frame|-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"
    "DISPLAY of no X server|0|one frame|-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:$absent_display"
    "vendor file naming a missing library|1|$no_platform_output|-u OCL_ICD_FILENAMES OCL_ICD_VENDORS=$work/vendors"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name status expected env_args <<<"$entry"
    # Word splitting of env_args is wanted: no value holds a space.
    # shellcheck disable=SC2086
    run_captured "$work/out" "$work/err" LD_PRELOAD="$interposer" RT_POLYGONS=200 \
        env $env_args "$program" --seconds 0
    ok=1
    expect_exit "$case_name" "$status" "$work/err" || ok=0
    if [[ $expected == "one frame" ]]; then
        expect_one_frame_stdout "$case_name" "$work/out" "$work/err" || ok=0
    else
        expect_stdout "$case_name" "$expected"$'\n' "$work/out" "$work/err" || ok=0
    fi
    report "$case_name: exit $status" $ok
done

[[ $failures == 0 ]] || exit 1
