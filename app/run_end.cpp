#include "run_end.h"

#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Set by the signal handler, read by the drains.
volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t render_under_way = 0;
// What a second signal writes before the process ends.
char stop_message[96];
size_t stop_message_length = 0;

long frame_limit = 0;
// The drains the library has finished, one per frame.
long drains_done = 0;
// Whether this drain has already been answered with SDL_QUIT.
bool quit_given = false;

// When the first signal came, on the monotonic clock; set before
// quit_signal.
struct timespec first_signal_time;

// A second signal this soon after the first is the same request sent
// twice: GNU timeout sends SIGTERM to the program and then to its process
// group, which holds the program too.
const long same_request_ns = 300000000;

long ns_since_first_signal()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return (now.tv_sec - first_signal_time.tv_sec) * 1000000000L +
           (now.tv_nsec - first_signal_time.tv_nsec);
}

void on_quit_signal(int signal)
{
    if (render_under_way == 0 ||
        (quit_signal != 0 && ns_since_first_signal() >= same_request_ns)) {
        ssize_t written = write(STDERR_FILENO, stop_message, stop_message_length);
        (void)written;
        _exit(128 + signal);
    }
    if (quit_signal == 0) {
        clock_gettime(CLOCK_MONOTONIC, &first_signal_time);
        quit_signal = signal;
    }
}

bool run_is_to_end()
{
    return quit_signal != 0 || (frame_limit > 0 && drains_done + 1 >= frame_limit);
}

bool is_quit_key(const SDL_Event &event)
{
    return event.type == SDL_KEYDOWN &&
           (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q);
}

void make_quit(SDL_Event *event)
{
    Uint32 timestamp = SDL_GetTicks();
    SDL_zerop(event);
    event->quit.type = SDL_QUIT;
    event->quit.timestamp = timestamp;
}

} // namespace

void end_after_frames(long frames)
{
    frame_limit = frames;
}

void install_quit_signal_handlers(const char *program)
{
    int length = snprintf(stop_message, sizeof stop_message, "%s: stopped at once by a signal\n",
                          program);
    stop_message_length = length > 0 ? static_cast<size_t>(length) : 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
        // A signal the program was started with ignored (SIGINT in a
        // shell's background job) stays ignored, as SDL would leave it.
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

void mark_render_under_way()
{
    render_under_way = 1;
}

// The library's drain of SDL's events, in front of SDL's own.
extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(SDL_Event *event)
{
    static auto real = reinterpret_cast<int (*)(SDL_Event *)>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (real == nullptr) {
        return 0;
    }
    int got = real(event);
    if (got != 0 && event != nullptr && is_quit_key(*event)) {
        make_quit(event);
    }
    if (got != 0 || event == nullptr) {
        return got;
    }
    // The queue is empty: this drain ends here, unless the run is to end
    // in it and has not been told yet.
    if (run_is_to_end() && !quit_given) {
        quit_given = true;
        make_quit(event);
        return 1;
    }
    quit_given = false;
    drains_done++;
    return 0;
}
