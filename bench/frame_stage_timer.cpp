// The stages of render()'s own frames, timed from outside: a module
// preloaded into the program (bench/frame_stage_bench.sh does so) that sees
// the library's calls to OpenCL and SDL as they leave it, and the calls'
// returns, on the thread that runs render(). The library's frame is left as
// it is (the device and kernel the companion chose, its routed calls, the
// scene from libc's rand), with one addition: the queue is drained before
// the kernel's launch passes on, so that the fill's work, wherever the
// runtime or the companion does it, ends before the kernel's begins. That
// drain costs the fill stage one wake-up of the calling thread; in the
// frame as it is, the kernel's launch is queued behind the fill instead.
//
// A frame's stages, between the library's calls (each call's entry or
// return as seen here, behind whatever the companion routes):
//
//   scene generation  the frame's first SDL_GetPerformanceCounter returned
//                     -> clEnqueueWriteBuffer called
//   upload            clEnqueueWriteBuffer, blocking
//   fill              clEnqueueWriteBuffer returned -> the queue drained
//                     before the kernel's launch (clEnqueueFillBuffer and
//                     whatever the companion does in its place)
//   kernel            -> clFinish returned (the launch and the kernel)
//   read-back         clEnqueueReadBuffer, blocking
//   events            -> SDL_UpdateTexture called (SDL_PollEvent's drain)
//   texture upload    SDL_UpdateTexture
//   present           -> SDL_RenderPresent returned (clear, copy, present)
//   the whole         the frame's first SDL_GetPerformanceCounter returned
//                     -> its second called, as render() times its fps line
//
// When render() returns, prints to standard error each stage's median over
// the frames after the first (which pays for the runtime's lazy set-up), its
// share of the whole's median and its mean, the same for the whole, and the
// video driver and renderer; frames whose calls came in another order are
// counted and left out. The means add up to the whole's, less the time
// between the stages (the fps line's printf, a few microseconds); the
// medians need not.

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <SDL.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <typename F> F next_symbol(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        fprintf(stderr, "frame_stage_timer: %s not found behind the timer\n", name);
        abort();
    }
    return reinterpret_cast<F>(symbol);
}

#define REAL(name) static auto real = next_symbol<decltype(&name)>(#name)

// The boundaries of one frame, in the order the library reaches them.
enum boundary {
    frame_started,
    upload_called,
    upload_returned,
    queue_drained,
    finish_returned,
    read_called,
    read_returned,
    texture_called,
    texture_returned,
    present_returned,
    frame_ended,
    boundary_count
};

struct stage {
    const char *name;
    boundary from;
    boundary to;
};

const stage stages[] = {
    {"scene generation (rand)", frame_started, upload_called},
    {"upload (write buffer)", upload_called, upload_returned},
    {"fill", upload_returned, queue_drained},
    {"kernel", queue_drained, finish_returned},
    {"read-back (read buffer)", read_called, read_returned},
    {"events (poll)", read_returned, texture_called},
    {"texture upload", texture_called, texture_returned},
    {"present (clear, copy, present)", texture_returned, present_returned},
};
const int stage_count = sizeof stages / sizeof stages[0];

using clock_type = std::chrono::steady_clock;

bool render_running = false;
pthread_t render_thread;

// The frame under way: its boundaries, and the next one expected.
clock_type::time_point frame[boundary_count];
int next_boundary = frame_started;

// Per finished frame, in seconds: each stage, and the whole.
std::vector<double> stage_seconds[stage_count];
std::vector<double> whole_seconds;
int frames_out_of_order = 0;
std::string renderer_note;

bool on_render_thread()
{
    return render_running && pthread_equal(pthread_self(), render_thread) != 0;
}

double seconds_between(boundary from, boundary to)
{
    return std::chrono::duration<double>(frame[to] - frame[from]).count();
}

void record_frame()
{
    for (int s = 0; s < stage_count; s++) {
        stage_seconds[s].push_back(seconds_between(stages[s].from, stages[s].to));
    }
    whole_seconds.push_back(seconds_between(frame_started, frame_ended));
}

// The boundary reached now. One out of turn drops the frame under way;
// a frame's start always opens a new one.
void reach(boundary b)
{
    if (!on_render_thread()) {
        return;
    }
    if (b == frame_started) {
        if (next_boundary != frame_started) {
            frames_out_of_order++;
        }
        frame[b] = clock_type::now();
        next_boundary = upload_called;
        return;
    }
    if (b != next_boundary) {
        if (next_boundary != frame_started) {
            frames_out_of_order++;
        }
        next_boundary = frame_started;
        return;
    }
    frame[b] = clock_type::now();
    next_boundary = b + 1;
    if (b == frame_ended) {
        record_frame();
        next_boundary = frame_started;
    }
}

double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double mean_of(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

// The frames after the first.
std::vector<double> after_first(const std::vector<double> &values)
{
    return std::vector<double>(values.begin() + 1, values.end());
}

void print_stages()
{
    size_t frames = whole_seconds.size();
    if (frames < 2) {
        fprintf(stderr, "frame_stage_timer: %zu whole frames timed, too few for figures "
                        "(frames out of order: %d)\n", frames, frames_out_of_order);
        return;
    }
    std::vector<double> whole = after_first(whole_seconds);
    fprintf(stderr, "frame stages, medians of frames 2 to %zu (%s):\n", frames,
            renderer_note.c_str());
    fprintf(stderr, "  %-32s %8s     %6s  %8s\n", "", "median", "share", "mean");
    double sum = 0.0;
    for (int s = 0; s < stage_count; s++) {
        std::vector<double> times = after_first(stage_seconds[s]);
        double median = median_of(times);
        sum += median;
        fprintf(stderr, "  %-32s %8.3f ms  %5.1f%%  %8.3f ms\n", stages[s].name, median * 1e3,
                100.0 * median / median_of(whole), mean_of(times) * 1e3);
    }
    fprintf(stderr, "  %-32s %8.3f ms\n", "the stages' medians summed", sum * 1e3);
    fprintf(stderr, "  %-32s %8.3f ms  (%.1f fps)  %8.3f ms\n", "the whole frame",
            median_of(whole) * 1e3, 1.0 / median_of(whole), mean_of(whole) * 1e3);
    if (frames_out_of_order != 0) {
        fprintf(stderr, "frame_stage_timer: %d frames out of the library's order left out\n",
                frames_out_of_order);
    }
}

// The video driver and the renderer SDL gave the library, once.
void note_renderer(SDL_Renderer *renderer)
{
    if (!renderer_note.empty()) {
        return;
    }
    SDL_RendererInfo info;
    const char *driver = SDL_GetCurrentVideoDriver();
    renderer_note = std::string("video driver ") + (driver != nullptr ? driver : "none") +
                    ", renderer " +
                    (SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "unknown");
}

} // namespace

extern "C" {

void render(void)
{
    REAL(render);
    render_thread = pthread_self();
    render_running = true;
    next_boundary = frame_started;
    real();
    render_running = false;
    print_stages();
}

Uint64 SDL_GetPerformanceCounter(void)
{
    REAL(SDL_GetPerformanceCounter);
    // The second call of a frame ends it; the first starts it once the
    // library has its value.
    if (on_render_thread() && next_boundary == frame_ended) {
        reach(frame_ended);
        return real();
    }
    Uint64 counter = real();
    reach(frame_started);
    return counter;
}

cl_int clEnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                            size_t offset, size_t size, const void *ptr, cl_uint num_events,
                            const cl_event *events, cl_event *event)
{
    REAL(clEnqueueWriteBuffer);
    reach(upload_called);
    cl_int status = real(queue, buffer, blocking, offset, size, ptr, num_events, events, event);
    reach(upload_returned);
    return status;
}

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims,
                              const size_t *offset, const size_t *global, const size_t *local,
                              cl_uint num_events, const cl_event *events, cl_event *event)
{
    REAL(clEnqueueNDRangeKernel);
    static auto drain = next_symbol<decltype(&clFinish)>("clFinish");
    if (on_render_thread()) {
        drain(queue);
        reach(queue_drained);
    }
    return real(queue, kernel, dims, offset, global, local, num_events, events, event);
}

cl_int clFinish(cl_command_queue queue)
{
    REAL(clFinish);
    cl_int status = real(queue);
    reach(finish_returned);
    return status;
}

cl_int clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                           size_t offset, size_t size, void *ptr, cl_uint num_events,
                           const cl_event *events, cl_event *event)
{
    REAL(clEnqueueReadBuffer);
    reach(read_called);
    cl_int status = real(queue, buffer, blocking, offset, size, ptr, num_events, events, event);
    reach(read_returned);
    return status;
}

int SDL_UpdateTexture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels, int pitch)
{
    REAL(SDL_UpdateTexture);
    reach(texture_called);
    int result = real(texture, rect, pixels, pitch);
    reach(texture_returned);
    return result;
}

void SDL_RenderPresent(SDL_Renderer *renderer)
{
    REAL(SDL_RenderPresent);
    real(renderer);
    if (on_render_thread()) {
        note_renderer(renderer);
    }
    reach(present_returned);
}

} // extern "C"
