// A host with OpenCL work of its own beside librasterizer_fast: it makes the
// choice, draws one frame with render(), and around that looks at its own
// OpenCL calls (own_calls.h) before the choice, after it, from a second
// thread while render() draws, and after render(), next to what the
// OpenCL loader itself answers. Built twice: linked against the libraries,
// and (OUTSIDE_HOST_DLOPEN) loading librasterizer_fast.so with dlopen() and
// finding every function through that handle, as a plugin host would.
//
// Prints "key: value" lines: status, cpu_for_gpu, kernel, then loader,
// before, after, during render and after render.
//
// Usage: outside_host                         (linked)
//        outside_host LIBRARY local|global    (dlopen)

#include "own_calls.h"

#include <SDL.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifndef OUTSIDE_HOST_DLOPEN
#include "rasterizer.h"
#include "rasterizer_fast.h"
#else
// The companion's interface as a host that has no header sees it.
struct rasterizer_fast_choice {
    int status;
    const char *kernel;
    const char *platform;
    const char *device;
    int cpu_for_gpu;
    const char *why;
};
#endif

namespace {

struct library_calls {
    const char *(*use_fast_kernel)(void);
    const rasterizer_fast_choice *(*last_choice)(void);
    void (*render)(void);
};

bool find_calls(int argc, char **argv, library_calls &calls)
{
#ifndef OUTSIDE_HOST_DLOPEN
    (void)argc;
    (void)argv;
    calls = {&rasterizer_use_fast_kernel, &rasterizer_fast_last_choice, &render};
    return true;
#else
    if (argc != 3 || (strcmp(argv[2], "local") != 0 && strcmp(argv[2], "global") != 0)) {
        fprintf(stderr, "usage: %s LIBRARY local|global\n", argv[0]);
        return false;
    }
    int mode = RTLD_NOW | (strcmp(argv[2], "local") == 0 ? RTLD_LOCAL : RTLD_GLOBAL);
    void *handle = dlopen(argv[1], mode);
    if (handle == nullptr) {
        fprintf(stderr, "outside_host: %s\n", dlerror());
        return false;
    }
    calls.use_fast_kernel =
        reinterpret_cast<const char *(*)(void)>(dlsym(handle, "rasterizer_use_fast_kernel"));
    calls.last_choice = reinterpret_cast<const rasterizer_fast_choice *(*)(void)>(
        dlsym(handle, "rasterizer_fast_last_choice"));
    calls.render = reinterpret_cast<void (*)(void)>(dlsym(handle, "render"));
    return calls.use_fast_kernel != nullptr && calls.last_choice != nullptr &&
           calls.render != nullptr;
#endif
}

void say(const char *key, const std::string &value)
{
    printf("%s: %s\n", key, value.c_str());
    fflush(stdout);
}

// From a second thread once render() has SDL's video up: the host's own
// calls while render() draws, then the quit a user closing the window
// would post.
void look_during_render()
{
    while (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    say("during render", own_calls_seen(false));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

} // namespace

int main(int argc, char **argv)
{
    library_calls calls{};
    if (!find_calls(argc, argv, calls)) {
        return 2;
    }
    say("loader", own_calls_seen(true));
    say("before", own_calls_seen(false));
    calls.use_fast_kernel();
    const rasterizer_fast_choice &choice = *calls.last_choice();
    say("status", std::to_string(choice.status));
    say("cpu_for_gpu", std::to_string(choice.cpu_for_gpu));
    say("kernel", choice.kernel);
    say("after", own_calls_seen(false));
    std::thread looker(look_during_render);
    calls.render();
    looker.join();
    say("after render", own_calls_seen(false));
    return 0;
}
