// three_renders: a host that calls render() three times in one process and
// checks, after each call, that the call left nothing behind:
//
//   - every OpenCL object the call created was released by it: the test
//     interposer's trace (RT_TRACE) of this call's stretch has, for each
//     kind of object, the same handles created as released, each once;
//   - SDL is shut down (SDL_WasInit(0) == 0), so the next call's SDL_Init
//     starts from nothing and the host may use SDL itself;
//   - the resident memory after the third call is at most 1 MB above the
//     one after the first (the first call pays for the runtime's one-off
//     set-up: the compiler, worker threads).
//
// The resident memory is taken after malloc_trim(0). Each SDL_Init and
// SDL_Quit of the offscreen driver brings Mesa's EGL and software GL up and
// down again, and the heap that leaves behind is free but kept by malloc:
// untrimmed, VmRSS grows by some 20 MB over the first three calls with SDL
// alone, without the library. Trimmed, only memory still in use counts, so
// a buffer or a context a call forgets shows, and the allocator's habits do
// not. Both figures are printed.
//
// Like two_renders of the window tests, a helper thread per call waits until
// SDL's video is up and posts one SDL_QUIT, and is joined before the next
// call. Figures and failures go to standard error; standard output is left
// to the library. Exit status 1 on any failure.
//
// Needs the interposer preloaded with RT_TRACE naming a file (and, on a
// machine without a GPU, the CPU-device layer in front of it).

#include "rasterizer.h"

#include "host_support.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <malloc.h>
#include <string>
#include <thread>

namespace {

const int call_count = 3;
const long allowance_kb = 1024;

int failures = 0;

void fail(const char *format, const char *detail, long a = 0, long b = 0)
{
    fprintf(stderr, "FAIL: ");
    fprintf(stderr, format, detail, a, b);
    fprintf(stderr, "\n");
    failures++;
}

void post_quit_once_video_is_up()
{
    if (!post_quit_when_video_is_up(0.0)) {
        fprintf(stderr, "three_renders: SDL_PushEvent failed: %s\n", SDL_GetError());
    }
}

long file_size(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fclose(file);
    return size;
}

// The kind of object a traced creation or release is about, so that a
// buffer's handle released as a kernel is not taken for a match; "" for
// the calls that create or release nothing.
std::string object_kind(const std::string &call, bool &is_creation)
{
    static const struct {
        const char *call;
        const char *kind;
        bool creation;
    } calls[] = {
        {"clCreateContext", "context", true},
        {"clReleaseContext", "context", false},
        {"clCreateCommandQueue", "queue", true},
        {"clReleaseCommandQueue", "queue", false},
        {"clCreateBuffer", "buffer", true},
        {"clReleaseMemObject", "buffer", false},
        {"clCreateProgramWithSource", "program", true},
        {"clReleaseProgram", "program", false},
        {"clCreateKernel", "kernel", true},
        {"clReleaseKernel", "kernel", false},
    };
    for (const auto &entry : calls) {
        if (call == entry.call) {
            is_creation = entry.creation;
            return entry.kind;
        }
    }
    return "";
}

struct call_objects {
    int creations = 0;
    int releases = 0;
    int contexts = 0;
};

// Reads the trace from offset on (this call's lines) and matches creations
// with releases by kind and handle.
call_objects check_objects(int call, const char *trace_path, long offset)
{
    call_objects counted;
    std::string label = "call " + std::to_string(call);
    FILE *trace = fopen(trace_path, "r");
    if (trace == nullptr || fseek(trace, offset, SEEK_SET) != 0) {
        fail("%s: cannot read the trace file", label.c_str());
        if (trace != nullptr) {
            fclose(trace);
        }
        return counted;
    }
    // "<kind> <handle>" -> creations minus releases; map keeps the report
    // in a fixed order.
    std::map<std::string, long> balance;
    char line[256];
    while (fgets(line, sizeof line, trace) != nullptr) {
        char name[128];
        char handle[64];
        if (sscanf(line, "%127s %63s", name, handle) != 2) {
            continue; // a call that creates or releases nothing
        }
        bool is_creation = false;
        std::string kind = object_kind(name, is_creation);
        if (kind.empty()) {
            continue;
        }
        std::string key = kind + " " + handle;
        if (is_creation) {
            counted.creations++;
            counted.contexts += kind == "context" ? 1 : 0;
            balance[key]++;
        } else {
            counted.releases++;
            balance[key]--;
        }
    }
    fclose(trace);
    for (const auto &entry : balance) {
        if (entry.second > 0) {
            fail("%s: %s created but never released (%ld time(s) more created than released)",
                 (label + ": " + entry.first).c_str(), entry.second);
        } else if (entry.second < 0) {
            fail("%s: released %ld time(s) more than created in this call", (label + ": " + entry.first).c_str(),
                 -entry.second);
        }
    }
    // Without this a trace that stayed empty (interposer not loaded) would
    // pass every match above.
    if (counted.contexts != 1) {
        fail("%s: expected 1 clCreateContext in the trace, got %ld", label.c_str(),
             counted.contexts);
    }
    return counted;
}

} // namespace

int main()
{
    const char *trace_path = getenv("RT_TRACE");
    if (trace_path == nullptr || *trace_path == '\0') {
        fprintf(stderr, "three_renders: RT_TRACE must name the interposer's trace file\n");
        return 1;
    }
    // A fresh trace, so a file left from an earlier run cannot add lines.
    FILE *truncate = fopen(trace_path, "w");
    if (truncate == nullptr) {
        fprintf(stderr, "three_renders: cannot create %s\n", trace_path);
        return 1;
    }
    fclose(truncate);

    long rss_kb[call_count + 1] = {};
    long untrimmed_kb[call_count + 1] = {};
    int total_creations = 0;
    int total_releases = 0;
    for (int call = 1; call <= call_count; call++) {
        std::string label = "call " + std::to_string(call);
        long offset = file_size(trace_path);
        std::thread quitter(post_quit_once_video_is_up);
        render();
        quitter.join();

        Uint32 still_up = SDL_WasInit(0);
        if (still_up != 0) {
            fail("%s: SDL still has subsystems 0x%lx up after render() returned", label.c_str(),
                 static_cast<long>(still_up));
        }
        call_objects counted = check_objects(call, trace_path, offset);
        total_creations += counted.creations;
        total_releases += counted.releases;
        untrimmed_kb[call] = resident_kb();
        malloc_trim(0);
        rss_kb[call] = resident_kb();
        fprintf(stderr,
                "three_renders: render() call %d returned: %d OpenCL creations, %d releases, "
                "SDL_WasInit(0) = 0x%x, VmRSS %ld kB (%ld kB before malloc_trim)\n",
                call, counted.creations, counted.releases, static_cast<unsigned>(still_up),
                rss_kb[call], untrimmed_kb[call]);
    }

    if (total_creations != total_releases) {
        fail("%s: %ld creations, %ld releases", "all calls", total_creations, total_releases);
    }
    long growth = rss_kb[call_count] - rss_kb[1];
    fprintf(stderr,
            "three_renders: %d creations and %d releases in all; VmRSS after call 1: %ld kB, "
            "after call %d: %ld kB, growth %ld kB (allowance %ld kB; before malloc_trim: "
            "%ld kB to %ld kB)\n",
            total_creations, total_releases, rss_kb[1], call_count, rss_kb[call_count], growth,
            allowance_kb, untrimmed_kb[1], untrimmed_kb[call_count]);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's quarantine keeps freed memory resident on purpose,
    // so there the figure is printed but says nothing about the library.
    const bool judge_memory = false;
#else
    const bool judge_memory = true;
#endif
    if (!judge_memory) {
        fprintf(stderr, "three_renders: memory growth not judged under AddressSanitizer\n");
    } else if (rss_kb[1] < 0 || rss_kb[call_count] < 0) {
        fail("%s: VmRSS could not be read from /proc/self/status", "memory");
    } else if (growth > allowance_kb) {
        fail("%s: VmRSS grew by %ld kB from call 1 to call 3, more than %ld kB", "memory",
             growth, allowance_kb);
    }
    if (failures != 0) {
        fprintf(stderr, "three_renders: %d failure(s)\n", failures);
        return 1;
    }
    fprintf(stderr, "three_renders: all %d calls clean\n", call_count);
    return 0;
}
