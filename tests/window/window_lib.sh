# Shared helpers of the window tests; sourced, never run.
#
# The test's CMake entry passes the binaries in the environment:
#   WT_PROGRAM      the host program (bin/rasterizer)
#   WT_INTERPOSER   the test interposer, preloaded for RT_POLYGONS
#   WT_CPU_LAYER    the CPU-device layer (for hosts other than the program)
#   WT_WM_CLOSE     the WM_DELETE_WINDOW sender
#   WT_TWO_RENDERS  the host that calls render() twice
#
# Every test gets its own Xvfb, picked with -displayfd so that tests running
# side by side under ctest -j never fight over a display number, and its own
# work directory below the test's build directory.

set -u

# The set-up line render() prints before the first frame: 20,000 polygons of
# nine floats plus the 800 x 800 frame of 32-bit pixels.
readonly SETUP_LINE="3280000 bytes"
readonly WINDOW_NAME="Rasterizer"

# Kill only what this test started, by the process ids it recorded.
WT_PIDS=()
cleanup()
{
    local pid
    for pid in "${WT_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${WT_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Fresh work directory named after the test, kept after the run so the
# outputs (and screenshots) can be looked at.
make_workdir()
{
    WORK="$PWD/$1"
    rm -rf "$WORK"
    mkdir -p "$WORK" || fail "cannot create $WORK"
}

# The program's environment: nothing inherited may pick another video
# driver or preload something else.
clean_environment()
{
    unset SDL_VIDEODRIVER LD_PRELOAD
    unset RT_TRACE RT_HOST_TRACE RT_FAIL RT_DUMP_DIR RT_TIME RT_POLYGONS RT_SOURCE_FILE RT_LOCAL_MEM
    unset RT_REPLACE_SOURCE
}

# -noreset: a resetting Xvfb refuses connections while it resets after its
# last client leaves, and SDL's open-close-reopen of the display can land in
# that gap when the program is the only client.
start_xvfb()
{
    local display_file="$WORK/xvfb.display"
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1024x1024x24 -nolisten tcp -noreset \
        3>"$display_file" >"$WORK/xvfb.log" 2>&1 &
    WT_PIDS+=("$!")
    local xvfb_pid=$!
    local i
    for ((i = 0; i < 200; i++)); do
        # Xvfb writes the number followed by a newline once it listens.
        if [[ $(wc -l <"$display_file") -ge 1 ]]; then
            export DISPLAY=":$(head -n 1 "$display_file")"
            xdpyinfo >/dev/null 2>&1 || xwininfo -root >/dev/null 2>&1 ||
                fail "Xvfb on $DISPLAY does not answer"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    cat "$WORK/xvfb.log" >&2
    fail "Xvfb did not start"
}

# launch SECONDS NAME COMMAND...: runs COMMAND in the background under
# timeout, standard output and error to $WORK/NAME.out and .err. Sets
# RUN_PID to the program's own process id (the one signals go to: bash execs
# the program in place) and RUN_WAIT to the process to wait for (timeout,
# which passes the status on).
#
# timeout catches SIGINT itself, so the program starts with SIGINT at its
# default action even though a background job of a non-interactive shell
# would otherwise inherit it ignored, and the program (like SDL) only hooks
# a signal that is not ignored.
launch()
{
    local seconds=$1 name=$2
    shift 2
    local pid_file="$WORK/$name.pid"
    rm -f "$pid_file"
    timeout "$seconds" bash -c 'echo $$ >"$0" && exec "$@"' "$pid_file" "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err" &
    RUN_WAIT=$!
    WT_PIDS+=("$RUN_WAIT")
    local i
    for ((i = 0; i < 200; i++)); do
        if [[ -s $pid_file ]]; then
            RUN_PID=$(<"$pid_file")
            return 0
        fi
        sleep 0.05
    done
    fail "$name: the program did not start"
}

# Status of the launched run; 124 means timeout had to stop it.
finish()
{
    local name=$1
    wait "$RUN_WAIT"
    RUN_STATUS=$?
    if [[ $RUN_STATUS -eq 124 ]]; then
        dump_run "$name"
        fail "$name: the run did not end and was stopped by timeout"
    fi
}

dump_run()
{
    local name=$1
    echo "--- $name stdout:" >&2
    cat "$WORK/$name.out" >&2
    echo "--- $name stderr:" >&2
    cat "$WORK/$name.err" >&2
    echo "---" >&2
}

# Waits until the window exists, giving up if the program ends first.
wait_window()
{
    local name=$1 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        if xwininfo -name "$WINDOW_NAME" >/dev/null 2>&1; then
            return 0
        fi
        if ! kill -0 "$RUN_PID" 2>/dev/null; then
            dump_run "$name"
            fail "$name: the program ended before its window appeared"
        fi
        sleep 0.05
    done
    dump_run "$name"
    fail "$name: no window named '$WINDOW_NAME' after $2 s"
}

frame_count()
{
    local count
    count=$(grep -c ' fps$' "$WORK/$1.out")
    echo "${count:-0}"
}

# Waits until the run has printed at least COUNT frames.
wait_frames()
{
    local name=$1 count=$2 deadline=$((SECONDS + $3))
    while ((SECONDS < deadline)); do
        if (($(frame_count "$name") >= count)); then
            return 0
        fi
        if ! kill -0 "$RUN_PID" 2>/dev/null; then
            dump_run "$name"
            fail "$name: the program ended before frame $count"
        fi
        sleep 0.05
    done
    dump_run "$name"
    fail "$name: fewer than $count frames after $3 s"
}

# check_frame_lines CASE FILE FIRST: lines FIRST.. of FILE must be one or
# more frame reports, each "<positive %lf> fps" then "20000 polygons", and
# nothing else; FILE must end in a newline (no frame cut short).
check_frame_lines()
{
    local case_name=$1 file=$2 first=$3
    local lines=()
    mapfile -t lines <"$file"
    local count=$((${#lines[@]} - first))
    if ((count < 2)); then
        fail "$case_name: expected at least one fps/polygons pair from line $((first + 1)), got $count line(s)"
    fi
    if ((count % 2 != 0)); then
        fail "$case_name: expected fps/polygons pairs from line $((first + 1)), got an odd number ($count) of lines"
    fi
    local i
    for ((i = first; i < ${#lines[@]}; i += 2)); do
        local rate=${lines[i]} polygons=${lines[i + 1]}
        if ! [[ $rate =~ ^[0-9]+\.[0-9]{6}\ fps$ ]]; then
            fail "$case_name: line $((i + 1)): expected '<digits>.<6 digits> fps', got '$rate'"
        fi
        if [[ $rate =~ ^0+\.0{6}\  ]]; then
            fail "$case_name: line $((i + 1)): frame rate is not positive: '$rate'"
        fi
        if [[ $polygons != "20000 polygons" ]]; then
            fail "$case_name: line $((i + 2)): expected '20000 polygons', got '$polygons'"
        fi
    done
}

ends_in_newline()
{
    [[ -s $1 && -z $(tail -c 1 "$1") ]]
}

# check_run_output CASE NAME: the whole standard output of a run of one
# render() call: the set-up line, then at least one frame, nothing else.
check_run_output()
{
    local case_name=$1 file="$WORK/$2.out"
    ends_in_newline "$file" ||
        fail "$case_name: standard output is empty or does not end in a newline"
    local first
    first=$(head -n 1 "$file")
    [[ $first == "$SETUP_LINE" ]] ||
        fail "$case_name: line 1: expected '$SETUP_LINE', got '$first'"
    check_frame_lines "$case_name" "$file" 1
}

# check_stop CASE NAME BEFORE: the run, told to quit when it had printed
# BEFORE frames, finished the frame under way (at least one more frame) and
# stopped there. A frame may end between counting and sending, and the quit
# may land just after a frame's drain, hence up to three.
check_stop()
{
    local case_name=$1 name=$2 before=$3
    local after
    after=$(($(frame_count "$name") - before))
    if ((after < 1 || after > 3)); then
        fail "$case_name: expected 1 to 3 frames after the quit request (had $before before), got $after"
    fi
}

expect_status()
{
    local case_name=$1 expected=$2 actual=$3
    local how=""
    # timeout passes a death by signal N on as status 128 + N.
    ((actual > 128 && actual < 160)) && how=" (killed by signal $((actual - 128)))"
    [[ $actual -eq $expected ]] ||
        fail "$case_name: expected exit status $expected, got $actual$how"
}
