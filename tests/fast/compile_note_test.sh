#!/usr/bin/env bash
# The note that a first run compiles a kernel, one case per row, in the
# order a user meets them: a new machine (an empty PoCL kernel cache and no
# record of compiled kernels), the same machine again, the runtime's cache
# moved elsewhere, and runs that compile no fast kernel. The program's note
# must come before its first clBuildProgram: the interposer writes each
# OpenCL call made outside render() into the same pipe as the program's
# standard error, so their order is the order they happened in. The
# companion's hosts get the same note from rasterizer_fast_compile_note()
# and print it themselves (fast_host prints "compile note: ..."); the
# companion itself prints nothing.
#
# Usage: compile_note_test.sh PROGRAM FAST_HOST INTERPOSER
set -u
program=$1
fast_host=$2
interposer=$3
source "$(dirname "$0")/../pipeline/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cache1" "$work/cache2" "$work/cache3" "$work/records" "$work/records3"

note="compiling the CPU kernel for [^ ].* (done once per device and kernel version; this first run takes a few seconds)"
# case | host | arguments | kernel cache | records | the note (a pattern), or nothing
cases=(
    "a new machine: the program says it compiles|$program|--seconds 0|cache1|records|rasterizer: $note"
    "the same machine again: no note|$program|--seconds 0|cache1|records|"
    "the runtime's cache moved: the note again|$program|--seconds 0|cache2|records|rasterizer: $note"
    "--library-kernel compiles no fast kernel|$program|--library-kernel --seconds 0|cache3|records3|"
    "a host of the companion, new machine|$fast_host|--render|cache3|records3|compile note: $note"
    "a host of the companion, again|$fast_host|--render|cache3|records3|compile note: (none)"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name host arguments cache records expected <<<"$entry"
    # Standard error and the interposer's trace share one pipe; standard
    # output goes to a file of its own.
    run_status=0
    # shellcheck disable=SC2086
    timeout --kill-after=10 "$PIPELINE_RUN_SECONDS" "${pipeline_clean_env[@]}" \
        LD_PRELOAD="$interposer" RT_HOST_TRACE=/dev/stderr RT_POLYGONS=50 \
        POCL_CACHE_DIR="$work/$cache" XDG_CACHE_HOME="$work/$records" \
        "$host" $arguments 2>&1 >"$work/out" | cat >"$work/err" || run_status=$?
    if [[ $host == "$fast_host" ]]; then
        grep -h '^compile note: ' "$work/out" >"$work/notes"
    else
        grep -h '^rasterizer: compiling ' "$work/err" >"$work/notes"
    fi
    ok=1
    expect_status "$case_name" 0 "$work/err" || ok=0
    # The companion prints nothing: its host's standard error holds the
    # trace alone.
    if [[ $host == "$fast_host" ]] && grep -v '^cl[A-Za-z]*\( .*\)\?$' "$work/err" | grep -q .; then
        echo "FAIL [$case_name] the companion printed on standard error:"
        sed 's/^/    /' "$work/err"
        ok=0
    fi
    if ! grep -q ' fps$' "$work/out"; then
        echo "FAIL [$case_name] no frame drawn"
        ok=0
    fi
    if [[ -z $expected ]]; then
        if [[ -s $work/notes ]]; then
            echo "FAIL [$case_name] expected no compile note, got: $(cat "$work/notes")"
            ok=0
        fi
    elif [[ $(grep -c . "$work/notes") != 1 ]] || ! grep -qx -- "$expected" "$work/notes"; then
        echo "FAIL [$case_name] expected the one note '$expected', got:"
        sed 's/^/    /' "$work/notes"
        ok=0
    elif [[ $host == "$program" ]]; then
        note_line=$(grep -n '^rasterizer: compiling ' "$work/err" | head -n 1 | cut -d: -f1)
        build_line=$(grep -n '^clBuildProgram$' "$work/err" | head -n 1 | cut -d: -f1)
        if [[ -z $build_line ]] || ((note_line > build_line)); then
            echo "FAIL [$case_name] the note (line $note_line) does not come before the first" \
                "clBuildProgram (line ${build_line:-none}):"
            sed 's/^/    /' "$work/err"
            ok=0
        fi
    fi
    if ((ok)); then
        echo "ok   [$case_name] $(cat "$work/notes")"
    else
        failures=$((failures + 1))
    fi
done
((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
