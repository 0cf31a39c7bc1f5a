// Whether render() will find a display to show its window on, asked before
// the program prepares any kernel: a first run compiles for seconds, and a
// run without a display would only learn afterwards that it cannot draw.
#ifndef DISPLAY_CHECK_H
#define DISPLAY_CHECK_H

#include <string>

// Empty where SDL's video starts on a driver that shows a window, or on a
// window-less one the user asked for (SDL_VIDEODRIVER=offscreen); otherwise
// why not. SDL is shut down again either way.
std::string display_problem();

#endif
