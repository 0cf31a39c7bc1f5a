// two_renders: a host that calls render() twice in one process, to show that
// the second call sets up, draws and returns like the first after the first
// has torn its window and OpenCL objects down.
//
// For each call a helper thread waits until SDL's video subsystem is up
// (that is, render() of this call has got past SDL_Init) and then posts one
// SDL_QUIT, standing in for the user closing the window. The helper is
// joined before the next call, so it can never see the previous call's SDL
// and quit the wrong one. Progress goes to standard error, keeping standard
// output to what the library prints.

#include "rasterizer.h"

#include "host_support.h"

#include <SDL.h>

#include <cstdio>
#include <thread>

namespace {

void post_quit_once_video_is_up()
{
    if (!post_quit_when_video_is_up(0.0)) {
        fprintf(stderr, "two_renders: SDL_PushEvent failed: %s\n", SDL_GetError());
    }
}

} // namespace

int main()
{
    for (int call = 1; call <= 2; call++) {
        std::thread quitter(post_quit_once_video_is_up);
        render();
        quitter.join();
        fprintf(stderr, "two_renders: render() call %d returned\n", call);
    }
    return 0;
}
