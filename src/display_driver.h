// SDL's video drivers that show no window, and whether the user asked for
// one: shared by the library, which refuses such a driver that SDL fell
// back to by itself, and the program, which finds that out before it
// prepares anything. Not installed.
#ifndef DISPLAY_DRIVER_H
#define DISPLAY_DRIVER_H

#include <SDL.h>

// SDL's video drivers that draw into memory and show nothing.
inline bool is_windowless_driver(const char *driver)
{
    const char *const windowless_drivers[] = {"offscreen", "dummy", "evdev"};
    for (const char *name : windowless_drivers) {
        if (SDL_strcasecmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

// SDL_VIDEODRIVER (or the same hint set by the host) may list several
// drivers, separated by commas.
inline bool driver_was_asked_for(const char *driver)
{
    const char *hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (hint == nullptr) {
        return false;
    }
    size_t length = SDL_strlen(driver);
    for (const char *name = hint; *name != '\0';) {
        const char *end = SDL_strchr(name, ',');
        size_t name_length = end != nullptr ? static_cast<size_t>(end - name) : SDL_strlen(name);
        if (name_length == length && SDL_strncasecmp(name, driver, length) == 0) {
            return true;
        }
        if (end == nullptr) {
            break;
        }
        name = end + 1;
    }
    return false;
}

#endif
