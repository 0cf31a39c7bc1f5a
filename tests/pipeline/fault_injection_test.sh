#!/usr/bin/env bash
# Each checked OpenCL call of the library, made to fail in turn through the
# interposer: the process must end with status 1 and standard output must be
# exactly what was printed before the failure followed by the ERROR line
# naming the status and the line of the check.
#
# Usage: fault_injection_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# call:nth                     status line  before
#   before: "none" when the failure comes ahead of the set-up line (the two
#   buffers), "bytes" when "3280000 bytes" has been printed already.
# The statuses differ from row to row so that a status reported from the
# wrong call, or a fixed one, shows.
table='
clCreateBuffer:1               -4    194   none
clCreateBuffer:2               -5    197   none
clCreateProgramWithSource:1    -6    202   bytes
clBuildProgram:1               -11   205   bytes
clCreateKernel:1               -30   208   bytes
clSetKernelArg:1               -38   210   bytes
clSetKernelArg:2               -48   211   bytes
clSetKernelArg:3               -49   212   bytes
clSetKernelArg:4               -50   213   bytes
clSetKernelArg:5               -51   214   bytes
clSetKernelArg:6               -52   215   bytes
clEnqueueWriteBuffer:1         -54   249   bytes
clEnqueueFillBuffer:1          -36   251   bytes
clEnqueueNDRangeKernel:1       -5    253   bytes
clFinish:1                     -30   255   bytes
clEnqueueReadBuffer:1          -34   257   bytes
'

failures=0
rows=0
while read -r call status line before; do
    [[ -z "$call" ]] && continue
    rows=$((rows + 1))
    case_name="$call status $status -> line $line"
    case "$before" in
        none) expected="" ;;
        bytes) expected=$'3280000 bytes\n' ;;
        *) echo "bad table row: $call $status $line $before"; exit 1 ;;
    esac
    expected+="ERROR :O   $status, line $line at file main_GPU.cpp"$'\n'

    # A few polygons keep the rows that get as far as the kernel quick.
    run_captured "$work/out" "$work/err" \
        LD_PRELOAD="$interposer" RT_FAIL="$call:$status" RT_POLYGONS=10 \
        "$program" --seconds 0
    ok=1
    expect_status "$case_name" 1 "$work/err" || ok=0
    expect_stdout "$case_name" "$expected" "$work/out" "$work/err" || ok=0
    if [[ $ok == 1 ]]; then
        echo "ok   [$case_name]"
    else
        failures=$((failures + 1))
    fi
done <<<"$table"

if [[ $rows != 16 ]]; then
    echo "FAIL: the table has $rows rows, not one per checked call (16)"
    exit 1
fi
if [[ $failures != 0 ]]; then
    echo "$failures of $rows cases failed"
    exit 1
fi
