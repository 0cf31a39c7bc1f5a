#!/usr/bin/env bash
# How long a new user waits for the first frame: the time from a process's
# start to its first frame's "fps" line, for the installed program
# (--frames 1) and for examples/one_frame built against the installation as
# an outside project would build it (rasterizer_use_fast_kernel() and
# render()). Cold runs start with an empty OpenCL kernel cache
# (POCL_CACHE_DIR) and an empty record of compiled kernels (XDG_CACHE_HOME),
# as on a new machine; warm runs reuse one that a first run filled. Prints
# the machine, every run and the medians, and whether each run announced
# its compile on standard error.
#
# Usage: bench/start_time.sh [BUILD_DIR] [RUNS]   (default build and 3)
#   run it under taskset -c 0,1 for the figures of a 2-core machine
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$project/build}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen
unset LD_PRELOAD LD_LIBRARY_PATH POCL_CACHE_DIR

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$project/examples/one_frame" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host" >/dev/null

median_of()
{
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# first_frame CACHE RECORDS COMMAND...: the seconds from the command's
# start to its first "fps" line, with the given kernel cache and records;
# its standard error goes to $work/err.
first_frame()
{
    local cache=$1 records=$2
    shift 2
    local start=$EPOCHREALTIME
    POCL_CACHE_DIR=$cache XDG_CACHE_HOME=$records "$@" 2>"$work/err" | {
        while IFS= read -r line; do
            if [[ $line == *" fps" ]]; then
                awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f\n", b - a }'
                break
            fi
        done
        cat >/dev/null
    }
}

# Whether the run's standard error said that it compiles.
announced()
{
    grep -q ': compiling the ' "$work/err" && echo yes || echo no
}

# measure NAME COMMAND...: cold and warm runs, each line with its times.
measure()
{
    local name=$1
    shift
    local cold=() warm=() said_cold=() said_warm=() cache records
    for ((run = 0; run < runs; run++)); do
        cache=$(mktemp -d "$work/cache.XXXX")
        records=$(mktemp -d "$work/records.XXXX")
        cold+=("$(first_frame "$cache" "$records" "$@")")
        said_cold+=("$(announced)")
        [[ -n ${cold[-1]} ]] || { echo "$name: no frame drawn:"; cat "$work/err"; exit 1; }
    done
    # Warm: the last cold run's cache and records, now filled.
    for ((run = 0; run < runs; run++)); do
        warm+=("$(first_frame "$cache" "$records" "$@")")
        said_warm+=("$(announced)")
    done
    printf '%-28s cold: median %5.2f s (%s; compile announced: %s)\n' "$name" \
        "$(median_of "${cold[@]}")" "${cold[*]}" "${said_cold[*]}"
    printf '%-28s warm: median %5.2f s (%s; compile announced: %s)\n' "" \
        "$(median_of "${warm[@]}")" "${warm[*]}" "${said_warm[*]}"
}

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
vectors=$(grep -q avx512f /proc/cpuinfo && echo AVX-512 || echo "AVX2, no AVX-512")
pocl=$(dpkg-query -W -f='${Version}' pocl-opencl-icd 2>/dev/null || echo unknown)
echo "$(date -u +%Y-%m-%d): $model ($vectors), $(nproc) cores, PoCL $pocl," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "seconds from the start to the first frame, $runs runs each"
measure "the program" "$prefix/bin/rasterizer" --frames 1
measure "examples/one_frame" "$work/host/one_frame"
