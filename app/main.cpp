// rasterizer: the host program that loads the rasterizer library and calls
// render(). Its own messages go to standard error, so standard output
// carries exactly what the library prints. Its parts: the command line
// (program_options.cpp), the choice of device and kernel (device_choice.cpp),
// --self-test (self_test.cpp), --version and --list-devices
// (device_listing.cpp), and here the run.

#include "rasterizer.h"
#include "rasterizer_fast.h"

#include "device_choice.h"
#include "device_list.h"
#include "device_listing.h"
#include "display_check.h"
#include "frame_summary.h"
#include "host_support.h"
#include "kernel_file_check.h"
#include "program_options.h"
#include "run_end.h"
#include "self_test.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The kernel that will draw, and why where it is not the device's usual
// fast one.
void say_kernel(const options &parsed, const rasterizer_fast_choice &choice)
{
    if (parsed.kernel_file != nullptr) {
        fprintf(stderr, "%s: drawing with the kernel in %s\n", program_name, parsed.kernel_file);
    } else if (parsed.library_kernel) {
        fprintf(stderr, "%s: drawing with the library's kernel (--library-kernel)\n",
                program_name);
    } else if (choice.why[0] == '\0') {
        fprintf(stderr, "%s: drawing with %s (--library-kernel keeps the library's own)\n",
                program_name, choice.kernel);
    } else {
        fprintf(stderr, "%s: drawing with %s: %s\n", program_name, choice.kernel, choice.why);
    }
}

// A --kernel FILE that the library could not build or bind ends the
// program here, with the compiler's log and the entry point it must have.
void check_kernel_file(const options &parsed, const rasterizer_fast_choice &choice)
{
    cl_device_id device = chosen_device(choice);
    if (parsed.kernel_file == nullptr || device == nullptr) {
        return;
    }
    std::string problem = kernel_file_problem(device, kernel_source);
    if (problem.empty()) {
        return;
    }
    fprintf(stderr, "%s: the kernel in %s cannot run on \"%s\": %s\n", program_name,
            parsed.kernel_file, device_name(device).c_str(), problem.c_str());
    fprintf(stderr, "%s: the library builds the file with no options and binds, in order:\n%s\n",
            program_name, kernel_contract);
    exit(2);
}

// ---------------------------------------------------------------------------
// Before anything else
// ---------------------------------------------------------------------------

// Descriptors 0 to 2 open, on /dev/null where they were closed: otherwise
// the next descriptor opened (a file, later the X connection) would take
// the place of standard output, and the library's printf would write into
// it.
void keep_standard_descriptors_open()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                // A lower one was closed too and took this; the loop
                // reaches it in turn.
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

// A run that can show no window ends here, before any kernel is prepared
// (a first run compiles for seconds), with exit status 1 as the library's
// own display failure has.
void exit_without_display()
{
    std::string problem = display_problem();
    if (problem.empty()) {
        return;
    }
    fprintf(stderr,
            "%s: no display can be opened (%s); check DISPLAY or WAYLAND_DISPLAY, or set "
            "SDL_VIDEODRIVER=offscreen to run without a window\n",
            program_name, problem.c_str());
    exit(1);
}

// SDL's OpenGL renderer keeps an ARGB8888 texture as RGBA on Mesa, whose
// upload then swaps each pixel's bytes on the calling thread (0.5 to 0.7 ms
// of every frame on llvmpipe); its OpenGL ES 2 renderer uploads the pixels
// as they are and swaps them in its shader, with the same pixels on
// screen. A hint only: SDL_RENDER_DRIVER in the environment wins, and SDL
// takes its other renderers where this one cannot be made. Set just before
// render(), as SDL_Quit() clears the hints.
void prefer_gles2_renderer()
{
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
}

} // namespace

int main(int argc, char **argv)
{
    keep_standard_descriptors_open();
    options parsed = parse_options(argc, argv);
    install_quit_signal_handlers(program_name);
    if (parsed.version) {
        print_version(parsed);
    }
    if (parsed.list_devices) {
        list_devices(parsed);
    }
    if (parsed.version || parsed.list_devices) {
        return 0;
    }
    if (parsed.kernel_file != nullptr) {
        load_kernel_file(program_name, parsed.kernel_file);
    }
    if (!parsed.self_test) {
        exit_without_display();
    }
    const rasterizer_fast_choice &choice = choose_device_and_kernel(parsed, false);
    check_kernel_file(parsed, choice);
    if (choice.status == RASTERIZER_FAST_OK) {
        say_kernel(parsed, choice);
    }
    if (parsed.self_test) {
        return run_self_test(choice);
    }
    if (parsed.quit_after) {
        double seconds = parsed.seconds;
        std::thread([seconds] { post_quit_when_video_is_up(seconds); }).detach();
    }
    end_after_frames(parsed.frames);
    if (!start_frame_log()) {
        fprintf(stderr, "%s: no summary at the end: standard output cannot be passed on (%s)\n",
                program_name, strerror(errno));
    }
    mark_render_under_way();
    prefer_gles2_renderer();
    render();
    finish_frame_log();
    return 0;
}

