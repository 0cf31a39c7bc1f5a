// hostile_source: a host that points the library's kernel_source at text the
// runtime cannot turn into the raster kernel, then calls render().
//
//   hostile_source broken   OpenCL C that does not compile
//   hostile_source empty    ""
//   hostile_source null     a null pointer
//
// render() must end the process through erchk_func (an ERROR line, exit
// status 1) at the call that rejects the text, never by a signal. Should a
// case ever get through to the frame loop, a helper thread posts SDL_QUIT
// once the window is up, so the host returns (and says so on standard
// error) instead of drawing until the test's timeout.

#include "rasterizer.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char *const broken_text =
    "__kernel void raster_kernel(__global float *p) { this does not compile }\n";

void post_quit_once_video_is_up()
{
    while (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: hostile_source broken|empty|null\n");
        return 2;
    }
    if (strcmp(argv[1], "broken") == 0) {
        kernel_source = broken_text;
    } else if (strcmp(argv[1], "empty") == 0) {
        kernel_source = "";
    } else if (strcmp(argv[1], "null") == 0) {
        kernel_source = nullptr;
    } else {
        fprintf(stderr, "hostile_source: unknown case '%s'\n", argv[1]);
        return 2;
    }
    // Detached: when render() ends the process, nothing waits for it.
    std::thread(post_quit_once_video_is_up).detach();
    render();
    fprintf(stderr, "hostile_source: render() returned with kernel_source %s\n", argv[1]);
    return 0;
}
