// librasterizer_fast: the device render() draws on and the kernel it builds.
//
// The library takes the first GPU of the first OpenCL platform and builds
// kernel_source. Its calls, and only its, pass through the CPU-device
// layer's answers (cpu_layer/, routed by library_links.h), so once a device
// is chosen here, its platform is the first the library is given and the
// device the first GPU there, even where it is a CPU device; its fill of
// the frame runs on every core of a CPU device (parallel_fill.h). The kernel is
// the first of the CPU and GPU kernels that fit the device and draw the
// library's own kernel's frames there on a few small scenes: on a GPU the
// GPU kernel first, on a CPU device the CPU kernel first, each built only
// where the one before it fails.
//
// Here the entry points and the lines they return; the device is picked in
// device_pick.cpp and the kernel chosen in kernel_choice.cpp.

#include "rasterizer_fast.h"

#include "device_list.h"
#include "device_pick.h"
#include "kernel_choice.h"
#include "layer_settings.h"
#include "library_links.h"
#include "rasterizer.h"

#include <csignal>
#include <mutex>
#include <string>

// Off until a host asks for a device: linking this library changes nothing
// by itself.
layer_settings current_layer_settings = {false, 0, nullptr, nullptr};

namespace {

// One call at a time, from every thread: a call changes what the whole
// process shares (the library's links and kernel_source, the layer's
// settings, the quit handlers it saves and puts back, the last choice), and
// two at once would interleave them: one would save the handler that the
// other's OpenCL start-up installed, and put it back last.
std::mutex one_call;

// A choice's texts, and the same in the interface's parts.
struct choice_record {
    std::string kernel;
    std::string platform;
    std::string device;
    std::string why;
    std::string closest;
    std::string other_copies;
    std::string summary;
    int status = RASTERIZER_FAST_NOT_CHOSEN;
    bool cpu_for_gpu = false;
    int kernel_id = RASTERIZER_FAST_KERNEL_LIBRARY;
    int platform_index = -1;
    int device_index = -1;
};

choice_record not_chosen()
{
    choice_record record;
    record.why = "no choice has been made yet";
    return record;
}

// The last call's choice, from any thread; under one_call.
choice_record last_record = not_chosen();

// The record as the interface gives it, its texts the record's.
rasterizer_fast_choice choice_of(const choice_record &record)
{
    return {record.status,
            record.kernel.c_str(),
            record.platform.c_str(),
            record.device.c_str(),
            record.cpu_for_gpu ? 1 : 0,
            record.why.c_str(),
            record.kernel_id,
            record.platform_index,
            record.device_index,
            record.closest.c_str(),
            record.other_copies.c_str()};
}

// Asking OpenCL may let its runtime install SIGINT and SIGTERM handlers
// (PoCL's LLVM does, and ends the process on them); putting the host's
// back lets the library's SDL turn them into a quit event.
struct quit_handlers {
    struct sigaction interrupt;
    struct sigaction terminate;
};

quit_handlers save_quit_handlers()
{
    quit_handlers saved;
    sigaction(SIGINT, nullptr, &saved.interrupt);
    sigaction(SIGTERM, nullptr, &saved.terminate);
    return saved;
}

void restore_quit_handlers(const quit_handlers &saved)
{
    sigaction(SIGINT, &saved.interrupt, nullptr);
    sigaction(SIGTERM, &saved.terminate, nullptr);
}

// The one-line summary: what draws where, why where that is not the
// usual, and a copy of the library that does not draw so.
std::string summary_of(const choice_record &record, bool named)
{
    std::string summary;
    if (record.device.empty()) {
        summary = record.kernel + ": " + record.why;
    } else {
        summary = record.kernel + " on " + record.device;
        if (record.cpu_for_gpu) {
            summary += named ? " (a CPU device in place of a GPU)"
                             : " (a CPU device, as no OpenCL GPU was found)";
        }
        if (!record.why.empty()) {
            summary += ": " + record.why;
        }
    }
    if (!record.other_copies.empty()) {
        bool reason_given = record.device.empty() || !record.why.empty();
        summary += (reason_given ? "; " : ": ") + record.other_copies;
    }
    return summary;
}

// Why no device was chosen, for a status other than RASTERIZER_FAST_OK;
// `routing` is why the library's calls could not be routed.
std::string no_device_reason(int status, const std::string &routing)
{
    switch (status) {
    case RASTERIZER_FAST_NO_PLATFORM:
        return "no OpenCL platform";
    case RASTERIZER_FAST_NO_DEVICE:
        return "no OpenCL device that may draw";
    case RASTERIZER_FAST_NO_MATCH:
        return "no OpenCL device matches the platform and device names asked for";
    default:
        return "the library's OpenCL calls cannot be routed through librasterizer_fast (" +
               routing + ") and it finds no GPU of its own that may draw; nothing was changed";
    }
}

void record_choice(int status, const device_pick &pick, const rasterizer_fast_options &options,
                   const fast_kernel &kernel, const std::string &why,
                   const std::string &other_copies)
{
    choice_record record;
    record.kernel = kernel.name;
    record.platform = pick.platform != nullptr ? platform_name(pick.platform) : "";
    record.device = pick.device != nullptr ? device_name(pick.device) : "";
    record.why = why;
    record.closest = pick.closest;
    record.other_copies = other_copies;
    record.status = status;
    record.cpu_for_gpu = pick.cpu_for_gpu;
    record.kernel_id = kernel.id;
    record.platform_index = pick.platform_index;
    record.device_index = pick.device_index;
    record.summary = summary_of(record, options.platform != nullptr || options.device != nullptr);
    last_record = record;
}

// The choice itself, recorded in last_record; under one_call, with the
// host's quit handlers saved.
void choose(const rasterizer_fast_options &options)
{
    // Before the runtime starts its worker threads, where this is the
    // host's first OpenCL call.
    enlarge_default_thread_stack();
    // An earlier call's choice is undone, so this one sees the loader's
    // own order and the library's own kernel.
    current_layer_settings = layer_settings{false, 0, nullptr, nullptr};
    if (is_fast(kernel_in_place())) {
        kernel_source = own_kernel.text;
    }
    std::string routing = route_library_calls();
    std::string other_copies = routing.empty() ? unrouted_copies() : "";
    device_pick pick = device_for(options, routing);
    if (pick.status != RASTERIZER_FAST_OK) {
        std::string why = no_device_reason(pick.status, routing);
        record_choice(pick.status, pick, options, kernel_in_place(),
                      pick.closest.empty() ? why : why + "; " + pick.closest, other_copies);
        return;
    }
    // The check sets its launches' shape itself; the library's launches
    // get the chosen kernel's.
    current_layer_settings = layer_settings{false, 0, pick.platform, pick.device};
    std::string why;
    const fast_kernel &kernel = choose_kernel(pick.device, options, why);
    current_layer_settings.group_side = group_side_for(kind_of(pick.device), kernel);
    record_choice(RASTERIZER_FAST_OK, pick, options, kernel, why, other_copies);
}

} // namespace

// Each text an entry point returns is the calling thread's own, so that a
// call in another thread cannot change it while the caller reads it.

extern "C" __attribute__((visibility("default"))) const char *
rasterizer_fast_compile_note(const struct rasterizer_fast_options *given)
{
    rasterizer_fast_options options = given != nullptr ? *given : rasterizer_fast_options{};
    std::lock_guard<std::mutex> alone(one_call);
    quit_handlers host_handlers = save_quit_handlers();
    enlarge_default_thread_stack();
    // The device is looked for as the choice will look for it, in the
    // loader's own order; the settings in force stay as they were.
    layer_settings in_force = current_layer_settings;
    current_layer_settings = layer_settings{false, 0, nullptr, nullptr};
    device_pick pick = device_for(options, route_library_calls());
    thread_local std::string note;
    note = compile_note(pick, options);
    current_layer_settings = in_force;
    restore_quit_handlers(host_handlers);
    return note.empty() ? nullptr : note.c_str();
}

extern "C" __attribute__((visibility("default"))) const char *
rasterizer_use_fast_kernel_with(const struct rasterizer_fast_options *given)
{
    rasterizer_fast_options options = given != nullptr ? *given : rasterizer_fast_options{};
    std::lock_guard<std::mutex> alone(one_call);
    quit_handlers host_handlers = save_quit_handlers();
    choose(options);
    restore_quit_handlers(host_handlers);
    thread_local std::string line;
    line = last_record.summary;
    return line.c_str();
}

extern "C" __attribute__((visibility("default"))) const char *rasterizer_use_fast_kernel(void)
{
    return rasterizer_use_fast_kernel_with(nullptr);
}

extern "C" __attribute__((visibility("default"))) const struct rasterizer_fast_choice *
rasterizer_fast_last_choice(void)
{
    thread_local choice_record seen;
    thread_local rasterizer_fast_choice choice;
    std::lock_guard<std::mutex> alone(one_call);
    seen = last_record;
    choice = choice_of(seen);
    return &choice;
}
