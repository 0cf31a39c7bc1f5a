#!/bin/bash
# The window under a bare X server: it is titled "Rasterizer" and 800 x 800,
# it shows a drawn frame rather than the background, and closing it the way
# a window manager does (WM_DELETE_WINDOW) ends the run cleanly after the
# frame under way.

source "$(dirname "$0")/window_lib.sh"

make_workdir close
clean_environment
start_xvfb

# A few hundred polygons keep a frame short on two cores yet leave hundreds of
# differently coloured triangles in view.
export LD_PRELOAD="$WT_INTERPOSER" RT_POLYGONS=300

# The library's own kernel: on the CPU its frames are slow enough that the
# frames around the close can be counted (the CPU kernel draws hundreds a
# second at this size).
launch 120 run "$WT_PROGRAM" --library-kernel
wait_window run 60

info=$(xwininfo -name "$WINDOW_NAME")
echo "$info" >"$WORK/xwininfo.txt"
width=$(sed -n 's/^ *Width: *//p' <<<"$info")
height=$(sed -n 's/^ *Height: *//p' <<<"$info")
window_id=$(sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\) .*/\1/p' <<<"$info")
[[ $width == 800 && $height == 800 ]] ||
    fail "window size: expected 800 x 800, got '$width' x '$height'"
[[ -n $window_id ]] || fail "no window id in xwininfo's answer: $info"

# The first frame report is printed after the frame has been presented.
wait_frames run 1 90
shot="$WORK/window.png"
import -display "$DISPLAY" -window "$window_id" "$shot" ||
    fail "screenshot of window $window_id failed"
shot_size=$(identify -format '%wx%h' "$shot")
[[ $shot_size == 800x800 ]] ||
    fail "screenshot: expected 800x800, got '$shot_size'"
colours=$(identify -format '%k' "$shot")
background=$(convert "$shot" -fill black +opaque '#222222' -fill white -opaque '#222222' \
    -format '%[fx:mean*w*h]' info:)
echo "screenshot $shot: $colours colours, $background background pixels"
[[ $colours =~ ^[0-9]+$ && $background =~ ^[0-9]+$ ]] ||
    fail "screenshot: cannot count its colours ('$colours') or background pixels ('$background')"
((background < 800 * 800)) ||
    fail "screenshot: the window shows only the background colour 0x222222"
((colours > 50)) ||
    fail "screenshot: expected more than 50 different colours, got $colours"

before=$(frame_count run)
"$WT_WM_CLOSE" "$WINDOW_NAME" >/dev/null || fail "sending WM_DELETE_WINDOW failed"
finish run
expect_status "close" 0 "$RUN_STATUS"
check_run_output "close" run
check_stop "close" run "$before"
echo "close: $(frame_count run) frame(s), exit 0"
