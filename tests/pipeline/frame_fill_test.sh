#!/usr/bin/env bash
# The library's fill of its frame buffer: every pixel holds the background
# 0x22222222 before the kernel runs, in every frame, whoever fills it. On a
# CPU device the companion fills the frame in parallel, the runtime only
# its last kilobyte (the trace shows the runtime's part); on a device that
# reports itself a GPU the runtime fills it all, as the library asked.
#
# The kernel (a --kernel file) writes every pixel in a frame whose scene
# starts with an odd coordinate and none in the others. With the time
# pinned the six frames' scenes start odd, even, even, odd, odd, even: a
# frame the kernel leaves alone must read back as the background alone,
# the one after a written frame included (a fill that missed a pixel would
# leave the last frame's there), and a written frame as the kernel's value
# alone (a fill that landed after the kernel would show through). Also:
# the fill's kernel is released before the library releases its context
# (the library's release is the context's last), and a fill that fails in
# a later frame ends the run with its status at its line, as in the first.
#
# Usage: frame_fill_test.sh PROGRAM INTERPOSER
set -u
program=$1
interposer=$2
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kernel="$work/odd_scenes.cl"
cat >"$kernel" <<'EOF'
__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,
                            int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)
{
    if (((int)polygons[0] & 1) != 0)
        frame_buffer[get_global_id(1) * WIDTH + get_global_id(0)] = 0x5A5A5A5Au;
}
EOF
pinned_time=1700000002
frames=6
expected_kinds="odd even even odd odd even"
frame_bytes=2560000
# A whole frame of one byte repeated: 0x22 and 0x5A ('Z').
head -c "$frame_bytes" /dev/zero | tr '\0' '\042' >"$work/background.bin"
head -c "$frame_bytes" /dev/zero | tr '\0' 'Z' >"$work/written.bin"

# check_readback CASE FILE EXPECTED_FILE: every pixel as expected, or the
# first that is not, with both values.
check_readback()
{
    local case_name=$1 actual=$2 expected=$3
    local difference byte pixel
    if ! difference=$(cmp "$expected" "$actual" 2>&1); then
        byte=$(sed -n 's/.* byte \([0-9]*\),.*/\1/p' <<<"$difference")
        if [[ -z $byte ]]; then
            echo "FAIL [$case_name] $(basename "$actual"): $difference"
            return 1
        fi
        pixel=$(((byte - 1) / 4))
        printf 'FAIL [%s] %s: pixel (%d, %d) is 0x%s, expected 0x%s\n' "$case_name" \
            "$(basename "$actual")" $((pixel % 800)) $((pixel / 800)) \
            "$(od -An -tx4 -j $((pixel * 4)) -N4 "$actual" | tr -d ' ')" \
            "$(od -An -tx4 -j $((pixel * 4)) -N4 "$expected" | tr -d ' ')"
        return 1
    fi
}

# device | extra environment | the runtime's part of each fill, as traced
cases=(
    "CPU device||clEnqueueFillBuffer 2558976 1024"
    "GPU device|RT_DEVICE_TYPE=gpu|clEnqueueFillBuffer 0 2560000"
)
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r device environment runtime_part <<<"$entry"
    case_name="fill before the kernel on a $device"
    dump="$work/dump-${device%% *}"
    trace="$work/trace-${device%% *}"
    references="$work/references-${device%% *}"
    mkdir "$dump"
    # shellcheck disable=SC2086
    run_captured "$work/out" "$work/err" \
        LD_PRELOAD="$interposer" RT_TIME=$pinned_time RT_DUMP_DIR="$dump" RT_TRACE="$trace" \
        RT_CONTEXT_REFS="$references" $environment \
        "$program" --kernel "$kernel" --frames $frames
    expect_status "$case_name" 0 "$work/err" || { failures=$((failures + 1)); continue; }
    ok=1
    kinds=""
    for ((k = 1; k <= frames; k++)); do
        first=$(od -An -tf4 -N4 "$dump/upload_$k.bin" 2>/dev/null | tr -d ' ')
        if [[ ! $first =~ ^[0-9]+$ ]]; then
            echo "FAIL [$case_name] frame $k: no upload dumped, or its first value '$first' is not whole"
            ok=0
            break
        fi
        if ((first % 2 == 1)); then
            kinds+="odd "
            check_readback "$case_name" "$dump/readback_$k.bin" "$work/written.bin" || ok=0
        else
            kinds+="even "
            check_readback "$case_name" "$dump/readback_$k.bin" "$work/background.bin" || ok=0
        fi
    done
    if [[ $ok == 1 && "$kinds" != "$expected_kinds " ]]; then
        echo "FAIL [$case_name] the pinned scenes start $kinds, not $expected_kinds: the frames do not test both kinds in turn"
        ok=0
    fi
    fills=$(grep -c '^clEnqueueFillBuffer ' "$trace")
    parts=$(grep -cxF "$runtime_part" "$trace")
    if [[ $fills != "$frames" || $parts != "$frames" ]]; then
        echo "FAIL [$case_name] the runtime's fills: expected '$runtime_part' once a frame ($frames), traced:"
        grep '^clEnqueueFillBuffer' "$trace" | sort | uniq -c | sed 's/^/    /'
        ok=0
    fi
    if [[ "$(cat "$references" 2>/dev/null)" != 1 ]]; then
        echo "FAIL [$case_name] the library's release of its context is not its last: the" \
             "context's reference count was '$(cat "$references" 2>/dev/null)' there, not 1"
        ok=0
    fi
    if [[ $ok == 1 ]]; then
        echo "ok   [$case_name] $frames frames ($kinds), the runtime's part: $runtime_part"
    else
        failures=$((failures + 1))
    fi
done

# A fill that fails in the second frame, once the companion's kernel is
# built and held: its status at its line, after the first frame's lines.
case_name="fill failing in frame 2 on the CPU device"
run_captured "$work/out" "$work/err" \
    LD_PRELOAD="$interposer" RT_FAIL=clEnqueueFillBuffer:2:-5 \
    "$program" --kernel "$kernel" --frames $frames
ok=1
expect_status "$case_name" 1 "$work/err" || ok=0
actual=$(cat "$work/out"; printf .)
actual=${actual%.}
re="^3280000 bytes
${frame_lines_re}ERROR :O   -5, line 251 at file main_GPU.cpp
\$"
if [[ ! "$actual" =~ $re ]]; then
    echo "FAIL [$case_name] standard output is not the set-up line, one frame and the ERROR line"
    echo "  actual: $(quoted_file "$work/out")"
    ok=0
fi
if [[ $ok == 1 ]]; then
    echo "ok   [$case_name]"
else
    failures=$((failures + 1))
fi

if [[ $failures != 0 ]]; then
    echo "$failures case(s) failed"
    exit 1
fi
