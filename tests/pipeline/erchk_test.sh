#!/usr/bin/env bash
# erchk_func on its own (through erchk_probe): status 0 prints nothing and
# returns; any other status prints the ERROR line after whatever the process
# had printed without a newline, and ends the process with status 1.
#
# Usage: erchk_test.sh PROBE
set -u
probe=$1
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

case_name="status 0"
run_captured "$work/out" "$work/err" "$probe" success
ok=1
expect_status "$case_name" 0 "$work/err" || ok=0
expect_stdout "$case_name" $'returned\n' "$work/out" "$work/err" || ok=0
if [[ -s "$work/err" ]]; then
    echo "FAIL [$case_name] standard error not empty: $(quoted_file "$work/err")"
    ok=0
fi
if [[ $ok == 1 ]]; then echo "ok   [$case_name]"; else failures=$((failures + 1)); fi

# check_fail STATUS LINE FILE BEFORE
check_fail()
{
    local status=$1 line=$2 file=$3 before=$4
    local case_name="status $status, line $line, file $file, before $(printf '%q' "$before")"
    run_captured "$work/out" "$work/err" "$probe" fail "$status" "$line" "$file" "$before"
    local ok=1
    expect_status "$case_name" 1 "$work/err" || ok=0
    expect_stdout "$case_name" "${before}ERROR :O   $status, line $line at file $file"$'\n' \
        "$work/out" "$work/err" || ok=0
    if [[ $ok == 1 ]]; then echo "ok   [$case_name]"; else failures=$((failures + 1)); fi
}

# Standard output goes to a file here, fully buffered: the earlier text must
# still come first.
check_fail -5 210 main_GPU.cpp "No OpenCL Platforms"
check_fail -1001 1 main_GPU.cpp ""
# Only CL_SUCCESS passes; a positive status is no success either.
check_fail 1 257 other.cpp $'3280000 bytes\n'

[[ $failures == 0 ]] || exit 1
