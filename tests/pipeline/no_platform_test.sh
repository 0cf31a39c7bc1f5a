#!/usr/bin/env bash
# Without a platform, or without a GPU and without the CPU-device layer, the
# device queries leave their handles null: the library says what it did not
# find and the first checked call, the polygon buffer's creation, fails. The
# loader (ocl-icd) answers clCreateBuffer on a null context with
# CL_INVALID_CONTEXT (-34).
#
# Usage: no_platform_test.sh PROGRAM
set -u
program=$1
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vendors"
failures=0

# check CASE EXPECTED_STDOUT [VAR=VALUE ...] -- [ARG ...]
check()
{
    local case_name=$1 expected=$2
    shift 2
    local vars=()
    while [[ $1 != -- ]]; do
        vars+=("$1")
        shift
    done
    shift
    run_captured "$work/out" "$work/err" "${vars[@]}" "$program" --seconds 0 "$@"
    local ok=1
    expect_status "$case_name" 1 "$work/err" || ok=0
    expect_stdout "$case_name" "$expected" "$work/out" "$work/err" || ok=0
    if [[ $ok == 1 ]]; then
        echo "ok   [$case_name]"
    else
        failures=$((failures + 1))
    fi
}

# An empty vendors folder: the loader finds no platform at all, so the
# program has nothing to fall back to either. OCL_ICD_FILENAMES would name
# platforms past the folder.
(
    unset OCL_ICD_FILENAMES
    check "no platform" \
        "No OpenCL PlatformsNo GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp"$'\n' \
        OCL_ICD_VENDORS="$work/vendors" --
    exit $failures
) || failures=$((failures + 1))

# This machine's only platform is PoCL on the CPU; --gpu-only keeps the
# CPU-device layer out.
check "no GPU, --gpu-only" \
    "No GPU's FoundERROR :O   -34, line 194 at file main_GPU.cpp"$'\n' \
    -- --gpu-only

[[ $failures == 0 ]] || exit 1
