#include "host_support.h"

#include "kernel_comparison.h"
#include "kernel_runner.h"
#include "rasterizer.h"
#include "stress_scenes.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#ifndef RASTERIZER_BIN_TO_LIB
#define RASTERIZER_BIN_TO_LIB "../lib"
#endif

namespace {

// In the library directory's private subdirectory: it is preloaded, never
// linked against.
const char *const cpu_layer_file = "rasterizer/librasterizer_cpu_layer.so";
// Set in the environment of the re-executed program, so it never loops.
const char *const cpu_layer_marker = "RASTERIZER_CPU_LAYER";

// render() reads kernel_source when it builds the program, so the text
// lives as long as the process.
std::string kernel_text;

// The library's own kernel, taken before the host can point kernel_source
// elsewhere: the one every other kernel is held to.
const char *const library_kernel = kernel_source;

std::vector<cl_platform_id> platform_list()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) {
        return {};
    }
    std::vector<cl_platform_id> platforms(count);
    if (clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS) {
        return {};
    }
    return platforms;
}

// The first device of the given type on any platform, or null.
cl_device_id first_device(const std::vector<cl_platform_id> &platforms, cl_device_type type)
{
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        cl_uint count = 0;
        if (clGetDeviceIDs(platform, type, 1, &device, &count) == CL_SUCCESS && count > 0) {
            return device;
        }
    }
    return nullptr;
}

std::string device_name(cl_device_id device)
{
    char name[256] = {};
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
    return name;
}

void run_again_with_layer(const char *program, char **argv, cl_device_id cpu)
{
    std::string exe = executable_path();
    std::string layer =
        exe.substr(0, exe.find_last_of('/')) + "/" RASTERIZER_BIN_TO_LIB "/" + cpu_layer_file;
    if (access(layer.c_str(), R_OK) != 0) {
        fprintf(stderr, "%s: no OpenCL GPU found, and the CPU-device layer %s is missing\n",
                program, layer.c_str());
        return;
    }
    const char *preload = getenv("LD_PRELOAD");
    std::string new_preload = layer;
    if (preload != nullptr && *preload != '\0') {
        new_preload += ":" + std::string(preload);
    }
    fprintf(stderr, "%s: no OpenCL GPU found; running on the CPU device \"%s\" "
                    "through the CPU-device layer (--gpu-only turns this off)\n",
            program, device_name(cpu).c_str());
    setenv("LD_PRELOAD", new_preload.c_str(), 1);
    setenv(cpu_layer_marker, "1", 1);
    // The real path, not /proc/self/exe, so the process keeps its name.
    execv(exe.c_str(), argv);
    fprintf(stderr, "%s: cannot re-run with the CPU-device layer: %s\n", program,
            strerror(errno));
}

// Asking OpenCL may let its runtime install SIGINT and SIGTERM handlers
// (PoCL's LLVM does); putting the host's back lets the library's SDL take
// them.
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

} // namespace

void load_kernel_file(const char *program, const char *path)
{
    // Plain stdio: it reports a directory (EISDIR) or a read error, where a
    // stream would quietly yield no text.
    FILE *file = fopen(path, "rb");
    bool ok = file != nullptr;
    char chunk[4096];
    while (ok) {
        size_t got = fread(chunk, 1, sizeof chunk, file);
        kernel_text.append(chunk, got);
        if (got < sizeof chunk) {
            ok = ferror(file) == 0;
            break;
        }
    }
    int read_error = errno;
    if (file != nullptr) {
        fclose(file);
    }
    if (!ok) {
        fprintf(stderr, "%s: cannot read kernel file '%s': %s\n", program, path,
                strerror(read_error));
        exit(2);
    }
    kernel_source = kernel_text.c_str();
}

void run_on_cpu_if_no_gpu(const char *program, char **argv)
{
    if (getenv(cpu_layer_marker) != nullptr) {
        return; // already running with the layer
    }
    quit_handlers host_handlers = save_quit_handlers();
    std::vector<cl_platform_id> platforms = platform_list();
    if (!platforms.empty() && first_device(platforms, CL_DEVICE_TYPE_GPU) == nullptr) {
        cl_device_id cpu = first_device(platforms, CL_DEVICE_TYPE_CPU);
        if (cpu != nullptr) {
            run_again_with_layer(program, argv, cpu);
        }
    }
    restore_quit_handlers(host_handlers);
}

namespace {

// The types the device render() will use claims, 0 where there is none.
cl_device_type render_device_type()
{
    quit_handlers host_handlers = save_quit_handlers();
    cl_device_id device = runner_find_device(false);
    cl_device_type type = 0;
    if (device == nullptr ||
        clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS) {
        type = 0;
    }
    restore_quit_handlers(host_handlers);
    return type;
}

} // namespace

bool render_device_is_cpu()
{
    // A device may claim several types (Oclgrind's simulator claims all);
    // one that claims to be a GPU is treated as one.
    cl_device_type type = render_device_type();
    return (type & CL_DEVICE_TYPE_CPU) != 0 && (type & CL_DEVICE_TYPE_GPU) == 0;
}

bool render_device_is_gpu()
{
    return (render_device_type() & CL_DEVICE_TYPE_GPU) != 0;
}

bool kernel_matches_library(const char *program, const char *kernel_name, const char *kernel)
{
    quit_handlers host_handlers = save_quit_handlers();
    cl_device_id device = runner_find_device(false);
    kernel_comparison comparison{};
    if (device == nullptr) {
        comparison.problem = "no OpenCL device";
    } else {
        comparison = compare_kernels(device, kernel_name, kernel, "the library's kernel",
                                     library_kernel, quick_scenes());
    }
    restore_quit_handlers(host_handlers);
    if (!comparison.problem.empty()) {
        fprintf(stderr, "%s: %s could not be checked against the library's (%s); drawing with "
                        "the library's kernel\n",
                program, kernel_name, comparison.problem.c_str());
        return false;
    }
    if (!comparison.scene.empty()) {
        const frame_difference &d = comparison.difference;
        fprintf(stderr, "%s: %s differs from the library's on scene \"%s\" at pixel (%d, %d): "
                        "0x%08X instead of 0x%08X; drawing with the library's kernel\n",
                program, kernel_name, comparison.scene.c_str(), d.first_x, d.first_y, d.actual,
                d.expected);
        return false;
    }
    return true;
}

namespace {

// Points kernel_source at `kernel` (named kernel_name in the notes) where the
// device render() will use has local_bytes of local memory and, with
// check_first, the kernel draws the library's frames there; one line on
// standard error says which kernel draws.
void use_faster_kernel(const char *program, const char *kernel_name, const char *kernel,
                       unsigned long local_bytes, bool check_first)
{
    quit_handlers host_handlers = save_quit_handlers();
    cl_device_id device = runner_find_device(false);
    cl_ulong available = 0;
    bool known = device != nullptr &&
                 clGetDeviceInfo(device, CL_DEVICE_LOCAL_MEM_SIZE, sizeof available, &available,
                                 nullptr) == CL_SUCCESS;
    restore_quit_handlers(host_handlers);
    if (!known || available < local_bytes) {
        fprintf(stderr, "%s: drawing with the library's kernel: %s needs %lu bytes "
                        "of local memory, the device has %s\n",
                program, kernel_name, local_bytes,
                known ? std::to_string(available).c_str() : "an unknown amount");
        return;
    }
    if (check_first && !kernel_matches_library(program, kernel_name, kernel)) {
        return;
    }
    kernel_source = kernel;
    fprintf(stderr, "%s: drawing with %s (--library-kernel keeps the library's own)\n",
            program, kernel_name);
}

} // namespace

void use_cpu_kernel(const char *program, const char *cpu_kernel, bool check_first)
{
    use_faster_kernel(program, "the CPU kernel", cpu_kernel, cpu_kernel_local_bytes,
                      check_first);
}

void use_gpu_kernel(const char *program, const char *gpu_kernel, bool check_first)
{
    use_faster_kernel(program, "the GPU kernel", gpu_kernel, gpu_kernel_local_bytes,
                      check_first);
}

std::string executable_path()
{
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return "/proc/self/exe";
    }
    return std::string(path.data(), static_cast<size_t>(length));
}

bool post_quit_when_video_is_up(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit) == 1;
}

long resident_kb()
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status) != nullptr) {
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) {
            break;
        }
    }
    fclose(status);
    return kb;
}
