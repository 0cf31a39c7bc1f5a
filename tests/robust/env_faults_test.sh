#!/usr/bin/env bash
# The program in environments that lack something, each run under timeout
# (a hang or a crash fails its case):
#
#   vendor file naming a missing library
#                           the loader finds no usable platform: the two
#                           "not found" messages, then the polygon buffer's
#                           creation fails on the null context (-34, line
#                           194), exit 1
#
# An empty vendors folder (pipeline_no_platform) and every kind of missing
# display (window_display_failure) are tested where they belong.
#
# Usage: env_faults_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/robust_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/vendors"
echo "$work/no_such_dir/libOpenCL_vendor.so" >"$work/vendors/missing.icd"

# Without its newline, which the table's one-line entries cannot hold.
no_platform_output="No OpenCL PlatformsNo GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp"

# case | status | expected stdout, one line | env arguments applied over the
# clean environment
cases=(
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
    expect_stdout "$case_name" "$expected"$'\n' "$work/out" "$work/err" || ok=0
    report "$case_name: exit $status" $ok
done

[[ $failures == 0 ]] || exit 1
