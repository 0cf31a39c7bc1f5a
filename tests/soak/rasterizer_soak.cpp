// rasterizer_soak: runs the library's render() in this process for a given
// number of frames and reports the resident memory after each one, so that a
// leak of a few kilobytes per frame (a buffer, an event, an SDL texture)
// shows long before it would end a long run.
//
// The library prints to standard output and returns only on a quit event,
// so its standard output is turned into a pipe: a reader thread sees each
// frame end (the "<n> polygons" line flushed after every frame), samples
// VmRSS from /proc/self/status, writes "frame <k>: <rss> kB" to the real
// standard output and, after the last frame asked for, posts SDL_QUIT as a
// user closing the window would. The library's other lines (the set-up
// line, an ERROR line) are passed through unchanged.
//
// The sample is taken as soon as the frame's lines arrive, while the next
// frame is already under way, so it sees a frame's transient allocations
// at a random point; they come and go within a frame and do not add up.
// The first frames still grow while the runtime and the renderer finish
// their lazy set-up: on PoCL some 2.6 MB from frame 1 to frame 2, and now and
// then (2 runs in about 50, on a busy machine) one more step of about 3.3 MB,
// the size of the two device buffers, as late as frame 5, never repeated. So
// the growth is measured from frame 10 to the last frame asked for: a leak
// grows every frame, and still shows there.

#include "rasterizer.h"

#include "host_support.h"
#include "rasterizer_fast.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const char *const program_name = "rasterizer_soak";

// The growth is measured from this frame on.
const int baseline_frame = 10;

struct soak_options {
    int frames = 30;
    long allowance_kb = 1024;
    const char *kernel_file = nullptr;
};

[[noreturn]] void usage_error(const char *message, const char *argument)
{
    fprintf(stderr, "%s: %s%s\n", program_name, message, argument);
    fprintf(stderr, "Usage: %s [--frames N] [--allow-kb KB] [--kernel FILE]\n", program_name);
    exit(2);
}

long parse_whole_number(const char *text, long minimum, const char *what)
{
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < minimum) {
        usage_error(what, text);
    }
    return value;
}

soak_options parse_options(int argc, char **argv)
{
    soak_options parsed;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0) {
            printf("Usage: %s [--frames N] [--allow-kb KB] [--kernel FILE]\n"
                   "\n"
                   "Runs render() for N frames (default 30, at least %d) and prints\n"
                   "the resident memory after each frame; fails when it grows by more\n"
                   "than KB kilobytes (default 1024) from frame %d to frame N.\n"
                   "--kernel FILE builds the OpenCL C kernel in FILE instead of the\n"
                   "library's own.\n",
                   program_name, baseline_frame + 1, baseline_frame);
            exit(0);
        } else if (strcmp(arg, "--frames") == 0 && i + 1 < argc) {
            long frames = parse_whole_number(argv[++i], baseline_frame + 1,
                                             "--frames needs a whole number of at least 11, not: ");
            if (frames > 1000000) {
                usage_error("--frames is too large: ", argv[i]);
            }
            parsed.frames = static_cast<int>(frames);
        } else if (strcmp(arg, "--allow-kb") == 0 && i + 1 < argc) {
            parsed.allowance_kb = parse_whole_number(
                argv[++i], 0, "--allow-kb needs a non-negative whole number, not: ");
        } else if (strcmp(arg, "--kernel") == 0 && i + 1 < argc) {
            parsed.kernel_file = argv[++i];
        } else {
            usage_error("unknown option or missing value: ", arg);
        }
    }
    return parsed;
}

// ---------------------------------------------------------------------------
// Watching the library's output
// ---------------------------------------------------------------------------

struct watch_state {
    int frames_wanted = 0;
    int frames_seen = 0;
    int pipe_read = -1;
    int real_stdout = -1;
    FILE *report = nullptr;            // the real standard output
    std::vector<long> rss_kb;          // rss_kb[k - 1]: after frame k
    bool quit_posted = false;
    bool unreadable_rss = false;
    std::thread reader;
    bool finished = false;
};

watch_state watch;

bool ends_with(const std::string &text, const char *suffix)
{
    size_t length = strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

void on_frame_end()
{
    watch.frames_seen++;
    if (watch.frames_seen > watch.frames_wanted) {
        return; // the frame that was under way when the quit was posted
    }
    long kb = resident_kb();
    if (kb < 0) {
        watch.unreadable_rss = true;
    }
    watch.rss_kb.push_back(kb);
    fprintf(watch.report, "frame %d: %ld kB\n", watch.frames_seen, kb);
    if (watch.frames_seen == watch.frames_wanted) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        if (SDL_PushEvent(&quit) == 1) {
            watch.quit_posted = true;
        } else {
            fprintf(stderr, "%s: SDL_PushEvent failed: %s\n", program_name, SDL_GetError());
        }
    }
}

void read_library_output()
{
    FILE *in = fdopen(watch.pipe_read, "r");
    if (in == nullptr) {
        fprintf(stderr, "%s: cannot read the library's output: %s\n", program_name,
                strerror(errno));
        return;
    }
    std::string line;
    int c;
    while ((c = fgetc(in)) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (ends_with(line, " polygons")) {
            on_frame_end();
        } else if (!ends_with(line, " fps")) {
            fprintf(watch.report, "%s\n", line.c_str());
        }
        line.clear();
    }
    if (!line.empty()) {
        fprintf(watch.report, "%s\n", line.c_str()); // a last line cut short
    }
    fclose(in);
}

bool start_watch(int frames)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    watch.frames_wanted = frames;
    watch.real_stdout = dup(STDOUT_FILENO);
    if (watch.real_stdout < 0 || dup2(fds[1], STDOUT_FILENO) < 0) {
        return false;
    }
    close(fds[1]);
    watch.pipe_read = fds[0];
    watch.report = fdopen(watch.real_stdout, "w");
    if (watch.report == nullptr) {
        return false;
    }
    setvbuf(watch.report, nullptr, _IOLBF, 0);
    watch.reader = std::thread(read_library_output);
    return true;
}

// Puts the real standard output back, which closes the pipe's last writer,
// and waits for the reader to pass on what is left. Also run at exit, so the
// library's ERROR line still comes out when a checked call ends the process.
void finish_watch()
{
    if (watch.finished) {
        return;
    }
    watch.finished = true;
    fflush(stdout);
    dup2(watch.real_stdout, STDOUT_FILENO);
    if (watch.reader.joinable()) {
        watch.reader.join();
    }
    fflush(watch.report);
}

} // namespace

int main(int argc, char **argv)
{
    soak_options parsed = parse_options(argc, argv);
    if (parsed.kernel_file != nullptr) {
        load_kernel_file(program_name, parsed.kernel_file);
    }
    // A CPU device where there is no GPU; the kernel stays the library's
    // own (or the named one): the soak measures the library.
    rasterizer_fast_options fast{};
    fast.library_kernel = 1;
    rasterizer_use_fast_kernel_with(&fast);
    if (!start_watch(parsed.frames)) {
        fprintf(stderr, "%s: cannot redirect the library's output: %s\n", program_name,
                strerror(errno));
        return 1;
    }
    atexit(finish_watch);

    render();
    finish_watch();

    // From here on only the report: the library is done with standard output.
    FILE *out = watch.report;
    if (watch.frames_seen < parsed.frames || !watch.quit_posted) {
        fprintf(out, "FAIL: render() returned after %d frame(s), %d were asked for\n",
                watch.frames_seen, parsed.frames);
        return 1;
    }
    if (watch.unreadable_rss) {
        fprintf(out, "FAIL: VmRSS could not be read from /proc/self/status\n");
        return 1;
    }
    long first = watch.rss_kb[0];
    long baseline = watch.rss_kb[baseline_frame - 1];
    long last = watch.rss_kb[parsed.frames - 1];
    long peak = baseline;
    for (int k = baseline_frame; k <= parsed.frames; k++) {
        peak = watch.rss_kb[k - 1] > peak ? watch.rss_kb[k - 1] : peak;
    }
    long growth = last - baseline;
    fprintf(out, "frame 1: %ld kB, frame %d: %ld kB, frame %d: %ld kB, peak from frame %d: %ld kB\n",
            first, baseline_frame, baseline, parsed.frames, last, baseline_frame, peak);
    fprintf(out, "growth from frame %d to frame %d: %ld kB (allowance %ld kB)\n",
            baseline_frame, parsed.frames, growth, parsed.allowance_kb);
    if (growth > parsed.allowance_kb) {
        fprintf(out, "FAIL: resident memory grew by %ld kB over %d frames, more than %ld kB\n",
                growth, parsed.frames - baseline_frame, parsed.allowance_kb);
        return 1;
    }
    fprintf(out, "soak passed: %d frames, render() returned after %d\n", parsed.frames,
            watch.frames_seen);
    return 0;
}
