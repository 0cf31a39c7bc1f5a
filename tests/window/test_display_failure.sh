#!/bin/bash
# A video driver that cannot start: render() reports SDL_Init's failure on
# standard output after the set-up line and ends the process with status 1
# instead of waiting for a quit event that could never come.

source "$(dirname "$0")/window_lib.sh"

make_workdir display_failure
clean_environment
# A display is there, so it is the driver alone that fails.
start_xvfb

SDL_VIDEODRIVER=nonexistent launch 30 run "$WT_PROGRAM"
finish run
expect_status "display failure" 1 "$RUN_STATUS"
file="$WORK/run.out"
ends_in_newline "$file" ||
    fail "display failure: standard output is empty or does not end in a newline"
mapfile -t lines <"$file"
((${#lines[@]} == 2)) ||
    fail "display failure: expected 2 lines on standard output, got ${#lines[@]}: $(<"$file")"
[[ ${lines[0]} == "$SETUP_LINE" ]] ||
    fail "display failure: line 1: expected '$SETUP_LINE', got '${lines[0]}'"
[[ ${lines[1]} == "SDL_Init failed: "?* ]] ||
    fail "display failure: line 2: expected 'SDL_Init failed: <reason>', got '${lines[1]}'"
echo "display failure: '${lines[1]}', exit 1"
