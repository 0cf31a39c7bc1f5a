# Helpers shared by the pipeline test scripts (sourced, never run).
#
# Every run starts from a clean environment: a switch of the interposer or a
# preload left over in the caller's shell would change what the program does
# and make a test pass or fail for the wrong reason. The loader's own
# settings (OCL_ICD_*) stay: they may be what finds the platform on the
# machine at hand.

# Per run, well under each test's TIMEOUT, so a hang names its case.
PIPELINE_RUN_SECONDS=${PIPELINE_RUN_SECONDS:-120}

pipeline_clean_env=(env
    -u LD_PRELOAD
    -u RT_TRACE -u RT_HOST_TRACE -u RT_FAIL -u RT_DUMP_DIR -u RT_TIME -u RT_POLYGONS -u RT_SOURCE_FILE
    -u RT_LOCAL_MEM -u RT_REPLACE_SOURCE -u RT_SHAPE_FILE -u RT_REFUSE_MPROTECT -u RT_DEVICE_TYPE
    -u RT_CONTEXT_REFS
    SDL_VIDEODRIVER=offscreen)

# run_captured OUT ERR [VAR=VALUE ...] PROGRAM [ARG ...]
# Runs the command in the clean environment plus the given variables, with
# standard output in OUT and standard error in ERR; the exit status is left
# in run_status (124 when the run timed out).
run_captured()
{
    local out=$1 err=$2
    shift 2
    run_status=0
    timeout --kill-after=10 "$PIPELINE_RUN_SECONDS" "${pipeline_clean_env[@]}" "$@" \
        >"$out" 2>"$err" || run_status=$?
}

# The whole file, trailing newlines included, in a form that shows every
# byte ($'...\n' quoting).
quoted_file()
{
    local text
    text=$(cat "$1"; printf .)
    printf '%q' "${text%.}"
}

# expect_stdout CASE EXPECTED OUT ERR: OUT must hold exactly EXPECTED.
# Returns 1 and says what differs otherwise.
expect_stdout()
{
    local case_name=$1 expected=$2 out=$3 err=$4
    local actual
    actual=$(cat "$out"; printf .)
    actual=${actual%.}
    if [[ "$actual" == "$expected" ]]; then
        return 0
    fi
    echo "FAIL [$case_name] standard output differs"
    echo "  expected: $(printf '%q' "$expected")"
    echo "  actual:   $(quoted_file "$out")"
    show_stderr "$err"
    return 1
}

# expect_status CASE EXPECTED ERR: run_status must be EXPECTED.
expect_status()
{
    local case_name=$1 expected=$2 err=$3
    if [[ "$run_status" == "$expected" ]]; then
        return 0
    fi
    echo "FAIL [$case_name] exit status: expected $expected, actual $run_status"
    [[ "$run_status" == 124 ]] && echo "  (timed out after ${PIPELINE_RUN_SECONDS} s)"
    show_stderr "$err"
    return 1
}

show_stderr()
{
    if [[ -s "$1" ]]; then
        echo "  standard error (last lines):"
        tail -n 5 "$1" | sed 's/^/    /'
    fi
}

# One frame's two lines as render() prints them: "%lf fps" of a positive
# rate, then the library's polygon count (never RT_POLYGONS, which only
# shrinks what the kernel walks).
frame_lines_re='[0-9]+\.[0-9]{6} fps
20000 polygons
'

# expect_one_frame_stdout CASE OUT ERR: the whole output of a --seconds 0
# run, the set-up line and exactly one frame.
expect_one_frame_stdout()
{
    local case_name=$1 out=$2 err=$3
    local actual
    actual=$(cat "$out"; printf .)
    actual=${actual%.}
    local re="^3280000 bytes
([0-9]+\\.[0-9]{6}) fps
20000 polygons
\$"
    if [[ "$actual" =~ $re ]] && [[ "${BASH_REMATCH[1]}" != 0.000000 ]]; then
        return 0
    fi
    echo "FAIL [$case_name] standard output is not the set-up line and one frame"
    echo "  expected: $(printf '%q' $'3280000 bytes\n<rate > 0, %lf> fps\n20000 polygons\n')"
    echo "  actual:   $(quoted_file "$out")"
    show_stderr "$err"
    return 1
}

# The start-up check's scene on which the slack kernels below differ.
slack_scene="deepest of 1064 huge flat polygons is polygon 1024"

# make_slack_kernels DIR CPU_KERNEL GPU_KERNEL: the fast kernels with slack
# in a depth bound, as a compiler that treats them otherwise could leave
# them, in DIR/cpu_slack.cl and DIR/gpu_slack.cl. The CPU kernel's screens
# drop a polygon whose bound tops their threshold by less than 0.01 %
# (beyond the bound's rounding margin); the GPU kernel's screen bound has
# 0.1 % of slack, so that the floor, the deepest polygon's own depth,
# rules out every polygon, that one included. Of the check's scenes only $slack_scene (1024 of 1064 huge flat
# ones, each 4 ulps deeper than the one before) has such a polygon, and
# there it must win every pixel. Exits with a FAIL line where a kernel no
# longer reads as its mutation expects.
make_slack_kernels()
{
    local dir=$1 cpu=$2 gpu=$3
    sed 's/lane_int reaching = keep & tamed & KEPT(top >= threshold);/lane_int reaching = keep \& tamed \& KEPT(top >= threshold * 1.0001f);/' \
        "$cpu" >"$dir/cpu_slack.cl"
    sed 's/    if (z_top < \*threshold) {/    if (z_top < *threshold * 1.001f) {/' "$gpu" \
        >"$dir/gpu_slack.cl"
    if cmp -s "$cpu" "$dir/cpu_slack.cl"; then
        echo "FAIL the screens' depth bound no longer reads as the slack mutation expects in $cpu"
        exit 1
    fi
    if cmp -s "$gpu" "$dir/gpu_slack.cl"; then
        echo "FAIL the screen's depth bound no longer reads as the slack mutation expects in $gpu"
        exit 1
    fi
}
