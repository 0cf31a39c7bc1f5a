#include "display_check.h"

#include "display_driver.h"

#include <SDL.h>

std::string display_problem()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string why = std::string("SDL's video does not start: ") + SDL_GetError();
        SDL_Quit();
        return why;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    std::string why;
    if (driver != nullptr && is_windowless_driver(driver) && !driver_was_asked_for(driver)) {
        why = std::string("SDL found none and fell back to its \"") + driver +
              "\" video driver, which shows no window";
    }
    SDL_Quit();
    return why;
}
