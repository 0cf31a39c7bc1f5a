#!/bin/bash
# SIGINT and SIGTERM reach the frame loop as a quit event, as closing the
# window does: the frame under way finishes and the run ends with status 0.
# A burst of quit requests that all land in one frame's event drain ends the
# run once, there and then. A second signal during a long frame ends the
# process at once, with status 128 + its number; but not one that comes
# within moments of the first, as GNU timeout's pair does.

source "$(dirname "$0")/window_lib.sh"

make_workdir signals
clean_environment
start_xvfb
export LD_PRELOAD="$WT_INTERPOSER"

# Every run draws with the library's own kernel: on the CPU its frames are
# slow enough that the frames around a quit request can be counted, and the
# burst falls inside one frame.
#
# Signal the program only once its window exists: SDL hooks SIGINT and
# SIGTERM in SDL_Init, before that they would simply kill it.
signal_case()
{
    local signal=$1
    local name="sig$signal"
    RT_POLYGONS=300 launch 120 "$name" "$WT_PROGRAM" --library-kernel
    wait_window "$name" 60
    # The process drawing the window must be the one launched.
    local exe
    exe=$(readlink /proc/"$RUN_PID"/exe)
    [[ $exe == "$(readlink -f "$WT_PROGRAM")" ]] ||
        fail "SIG$signal: process $RUN_PID runs '$exe', not the program"
    local before
    before=$(frame_count "$name")
    kill -s "$signal" "$RUN_PID" || fail "SIG$signal: cannot signal $RUN_PID"
    finish "$name"
    expect_status "SIG$signal" 0 "$RUN_STATUS"
    check_run_output "SIG$signal" "$name"
    check_stop "SIG$signal" "$name" "$before"
    echo "SIG$signal: $(frame_count "$name") frame(s), exit 0"
}

for signal in INT TERM; do
    signal_case "$signal"
done

# The burst: closes and a signal in quick succession, sent once the first
# frame has been reported so that the second, slow frame is under way. A
# loop that stopped only on the last quit event, toggled on each, or tore
# down once per event would hang, run on or fail here. (A second signal
# would end the process at once: see below.)
name=burst
RT_POLYGONS=2000 launch 200 "$name" "$WT_PROGRAM" --library-kernel
wait_window "$name" 60
wait_frames "$name" 1 150
before=$(frame_count "$name")
"$WT_WM_CLOSE" "$WINDOW_NAME" 2 >/dev/null || fail "burst: sending WM_DELETE_WINDOW failed"
kill -s INT "$RUN_PID" || fail "burst: cannot send SIGINT"
"$WT_WM_CLOSE" "$WINDOW_NAME" 2 >/dev/null || fail "burst: sending WM_DELETE_WINDOW failed"
finish "$name"
expect_status "burst" 0 "$RUN_STATUS"
check_run_output "burst" "$name"
# The whole burst falls inside the second frame, which takes a good second
# even on many cores, so that frame is the last.
total=$(frame_count "$name")
((total == before + 1)) ||
    fail "burst: expected the run to stop after frame $((before + 1)), the one the burst fell in; it drew $total"
echo "burst: $(frame_count "$name") frame(s), exit 0"

# Whether the process runs: a zombie, which only waits for its parent
# (timeout) to collect its status, has ended.
still_running()
{
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

# A second signal during a frame of seconds (the library's kernel over the
# whole 20,000 polygons), sent half a second after the first, ends the
# process within a second, with status 128 + its number, where the first
# waits for the frame.
second_signal_case()
{
    local first=$1 second=$2 status=$3
    local name="second$first$second"
    launch 300 "$name" "$WT_PROGRAM" --library-kernel
    wait_window "$name" 120
    kill -s "$first" "$RUN_PID" || fail "$first then $second: cannot send SIG$first"
    # Well past the 0.3 s within which a second signal is the same request.
    sleep 0.5
    kill -s "$second" "$RUN_PID" || fail "$first then $second: cannot send SIG$second"
    local i
    for ((i = 0; i < 100; i++)); do
        still_running "$RUN_PID" || break
        sleep 0.01
    done
    still_running "$RUN_PID" &&
        fail "$first then $second: still running a second after SIG$second"
    finish "$name"
    expect_status "SIG$first then SIG$second" "$status" "$RUN_STATUS"
    grep -qx "rasterizer: stopped at once by a signal" "$WORK/$name.err" ||
        fail "$first then $second: no 'stopped at once' line on standard error: $(<"$WORK/$name.err")"
    (($(frame_count "$name") == 0)) ||
        fail "$first then $second: a frame was reported; the signals should have come during the first"
    echo "SIG$first then SIG$second: ended within a second of the second, status $status"
}

second_signal_case INT INT 130
second_signal_case TERM TERM 143

# GNU timeout sends SIGTERM to the program and then to its process group,
# which holds the program too: two signals within moments are one request,
# and the run ends after the frame under way, with its summary. (Taken as
# two, the second would end the process at once, now and then: three runs.)
for run in 1 2 3; do
    name="timeout$run"
    RT_POLYGONS=300 timeout --preserve-status 4 "$WT_PROGRAM" --library-kernel \
        >"$WORK/$name.out" 2>"$WORK/$name.err"
    status=$?
    expect_status "timeout, run $run" 0 "$status"
    grep -q '^rasterizer: [0-9]* frames\? drawn; ' "$WORK/$name.err" ||
        fail "timeout, run $run: no summary on standard error: $(<"$WORK/$name.err")"
    grep -q 'stopped at once' "$WORK/$name.err" &&
        fail "timeout, run $run: the second signal of timeout's pair ended the program at once"
    echo "timeout, run $run: ended after the frame under way, status 0, with the summary"
done
