// Draws one frame with the rasterizer library and returns: render() runs
// until SDL reports a quit event, so a second thread posts one as soon as
// the window is up. render() ends after the frame in which it sees it.
// Before that, librasterizer_fast picks the device (a CPU one where there is
// no GPU) and the fastest kernel that draws the library's frames there.

#include <rasterizer.h>
#include <rasterizer_fast.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// SDL keeps events only once its video is up; render() starts it, so wait
// for that and then post the quit a user closing the window would.
bool post_quit_when_window_is_up()
{
    while (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit) == 1;
}

} // namespace

int main()
{
    // The first run on a device compiles a kernel for seconds: say so first.
    const char *note = rasterizer_fast_compile_note(nullptr);
    if (note != nullptr) {
        fprintf(stderr, "one_frame: %s\n", note);
    }
    fprintf(stderr, "one_frame: %s\n", rasterizer_use_fast_kernel());
    bool quit_posted = false;
    std::thread quitter([&quit_posted] { quit_posted = post_quit_when_window_is_up(); });
    render();
    quitter.join();
    if (!quit_posted) {
        fprintf(stderr, "one_frame: SDL did not take the quit event\n");
        return 1;
    }
    return 0;
}
