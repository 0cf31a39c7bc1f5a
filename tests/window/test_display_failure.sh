#!/bin/bash
# What render() does with each kind of display, one case per row. A display
# that cannot be set up ends the run with one "SDL_Init failed: ..." line
# after the set-up line and exit status 1, instead of frames counted with no
# window to close. SDL left to itself falls back to its offscreen driver when
# X11 cannot be opened; only a user who asks for a window-less driver gets
# one, and then frames are drawn with no window.
#
# The program finds a missing display out itself before it prepares any
# kernel (test_edges.sh), so the rows where render() must fail run a plain
# host of the library (two_renders, with the CPU-device layer preloaded);
# the rows that draw run the program.

source "$(dirname "$0")/window_lib.sh"

make_workdir display_failure
clean_environment
start_xvfb
xvfb_display=$DISPLAY

# A display number that no X server here owns: neither its socket nor its
# lock file exists.
absent_display=4242
while [[ -e /tmp/.X11-unix/X$absent_display || -e /tmp/.X$absent_display-lock ]]; do
    absent_display=$((absent_display + 1))
done

readonly no_display_line='SDL_Init failed: no display could be opened (SDL fell back to its "offscreen" video driver, which shows no window); check DISPLAY or WAYLAND_DISPLAY, or set SDL_VIDEODRIVER=offscreen to run without a window'

# Short frames: the point is the display, not the kernel.
export LD_PRELOAD="$WT_INTERPOSER" RT_POLYGONS=200

# case | env arguments | expected: "window" (a window appears and closing
# it ends the run, exit 0), "frames" (exactly one frame after --seconds 0,
# no window at any time, exit 0), or the expected second line of standard
# output (exit 1; "SDL_Init failed: *" takes any reason)
cases=(
    "a video driver that does not exist|SDL_VIDEODRIVER=nonexistent|SDL_Init failed: ?*"
    "no DISPLAY and no SDL_VIDEODRIVER|-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER|$no_display_line"
    "a DISPLAY that names no server|-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:$absent_display|$no_display_line"
    "an Xvfb that is up|-u SDL_VIDEODRIVER|window"
    "SDL_VIDEODRIVER=offscreen on purpose|SDL_VIDEODRIVER=offscreen|frames"
    # dummy makes no OpenGL window: refused honestly, not run blind.
    "SDL_VIDEODRIVER=dummy on purpose|SDL_VIDEODRIVER=dummy|SDL_CreateWindow failed: ?*"
)

failures=0
case_number=0
case_failed()
{
    echo "FAIL [$1] $2" >&2
    failures=$((failures + 1))
}

# run_failure_case CASE NAME EXPECTED_LINE: status 1, the set-up line, then
# the expected line, nothing else.
run_failure_case()
{
    local case_name=$1 name=$2 expected=$3
    local file="$WORK/$name.out" lines=()
    if [[ $RUN_STATUS -ne 1 ]]; then
        case_failed "$case_name" "expected exit status 1, got $RUN_STATUS"
        dump_run "$name"
        return
    fi
    mapfile -t lines <"$file"
    if ! ends_in_newline "$file" || ((${#lines[@]} != 2)) ||
        [[ ${lines[0]} != "$SETUP_LINE" ]] ||
        # shellcheck disable=SC2053 # the expectation may be a pattern
        [[ ${lines[1]} != $expected ]]; then
        case_failed "$case_name" "expected '$SETUP_LINE' then '$expected', got: $(<"$file")"
        return
    fi
    echo "ok   [$case_name] expected exit 1 and '$expected'; got exit 1 and '${lines[1]}'"
}

for entry in "${cases[@]}"; do
    IFS='|' read -r case_name env_args expected <<<"$entry"
    name="case$((++case_number))"
    export DISPLAY=$xvfb_display
    if [[ $expected == window ]]; then
        # shellcheck disable=SC2086 # env_args holds separate words
        launch 120 "$name" env $env_args "$WT_PROGRAM"
        wait_window "$name" 60
        wait_frames "$name" 1 90
        kill -TERM "$RUN_PID"
        finish "$name"
        if [[ $RUN_STATUS -ne 0 ]]; then
            case_failed "$case_name" "expected exit 0 after SIGTERM, got $RUN_STATUS"
            dump_run "$name"
            continue
        fi
        check_run_output "$case_name" "$name"
        echo "ok   [$case_name] expected a window and exit 0; got window '$WINDOW_NAME', $(frame_count "$name") frame(s), exit 0"
        continue
    fi
    host=("$WT_PROGRAM" --seconds 0)
    if [[ $expected != frames ]]; then
        host=(env LD_PRELOAD="$WT_CPU_LAYER:$WT_INTERPOSER" "$WT_TWO_RENDERS")
    fi
    # shellcheck disable=SC2086
    launch 60 "$name" env $env_args "${host[@]}"
    # A window-less run must never show a window on the display that is up.
    saw_window=0
    while kill -0 "$RUN_PID" 2>/dev/null; do
        if xwininfo -name "$WINDOW_NAME" >/dev/null 2>&1; then
            saw_window=1
        fi
        sleep 0.02
    done
    finish "$name"
    if [[ $expected != frames ]]; then
        run_failure_case "$case_name" "$name" "$expected"
        continue
    fi
    if [[ $RUN_STATUS -ne 0 ]]; then
        case_failed "$case_name" "expected exit 0, got $RUN_STATUS"
        dump_run "$name"
        continue
    fi
    if ((saw_window)); then
        case_failed "$case_name" "expected no window, but a window named '$WINDOW_NAME' appeared"
        continue
    fi
    check_run_output "$case_name" "$name"
    frames=$(frame_count "$name")
    if ((frames != 1)); then
        case_failed "$case_name" "expected exactly one frame after --seconds 0, got $frames"
        continue
    fi
    echo "ok   [$case_name] expected one frame, no window, exit 0; got $frames frame, no window, exit 0"
done

((failures == 0)) || fail "$failures display case(s) failed"
