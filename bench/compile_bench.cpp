// What each kernel costs to compile from nothing, as a new user's first run
// or a test on a fresh machine pays it: clBuildProgram, and the first
// launch in the shape its frames are drawn in, less what an already
// compiled launch of the same scene takes (PoCL compiles a kernel's
// work-group function at its first launch, once for each group shape).
// Each kernel is compiled in a process of its own with a new, empty
// POCL_CACHE_DIR, several times; the figures are the median and the range.
// On PoCL the size of the compiled work-group functions found in that
// cache is printed too.
//
// Usage: compile_bench [--repeats N] [--kernel NAME]... [--shape WxH]
//   --repeats N    compiles per kernel (default 3)
//   --kernel K     straightforward, library, cpu or gpu (default: all four),
//                  or an OpenCL C file with the library's six arguments
//   --shape WxH    launch every kernel in W x H groups instead of its own
//                  shape (the runtime's choice for the straightforward and
//                  the library's kernels, 8 x 8 for the CPU kernel, 16 x 16
//                  for the GPU kernel)
//
// Exit status: 0 when every compile and launch succeeded.

#include "rasterizer.h"

#include "bench_numbers.h"
#include "device_list.h"
#include "work_group_shape.h"

#include "baseline_kernel_text.h"
#include "cpu_raster_kernel_text.h"
#include "gpu_raster_kernel_text.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct bench_kernel {
    std::string name;
    std::string source;
    size_t group_side; // 0: the runtime's choice
};

std::vector<bench_kernel> all_kernels()
{
    return {{"straightforward", baseline_kernel_text, 0},
            {"library", kernel_source, 0},
            {"cpu", cpu_raster_kernel_text, cpu_group_side},
            {"gpu", gpu_raster_kernel_text, gpu_group_side}};
}

// The kernel of that name, or the text of the file at that path (launched
// in the runtime's groups unless a shape is asked for); false for neither.
bool find_kernel(const std::string &name, bench_kernel &kernel)
{
    for (const bench_kernel &known : all_kernels()) {
        if (known.name == name) {
            kernel = known;
            return true;
        }
    }
    std::ifstream file(name);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    kernel = {name, text.str(), 0};
    return true;
}

// The frame the launches draw: small, so that running it takes a
// fraction of compiling it, and wide enough for a few regions of either
// fast kernel.
const int frame_side = 160;
const int scene_polygons = 200;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first GPU of any platform, else the first device of any type: the
// device a program draws on.
cl_device_id find_device()
{
    std::vector<cl_platform_id> platforms = platform_list();
    for (cl_device_type type : {cl_device_type(CL_DEVICE_TYPE_GPU), cl_device_type(CL_DEVICE_TYPE_ALL)}) {
        for (cl_platform_id platform : platforms) {
            std::vector<cl_device_id> devices = devices_of(clGetDeviceIDs, platform, type);
            if (!devices.empty()) {
                return devices[0];
            }
        }
    }
    return nullptr;
}

// One kernel's times in this process, from an empty cache: build, first
// launch and a second launch of the same scene. Prints them as one line
// for the parent and returns the exit status.
int time_one_compile(const bench_kernel &kernel, size_t shape_w, size_t shape_h)
{
    cl_device_id device = find_device();
    if (device == nullptr) {
        fprintf(stderr, "compile_bench: no OpenCL device\n");
        return 1;
    }
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
    std::vector<float> polygons(9 * scene_polygons);
    srand(1);
    for (float &value : polygons) {
        value = static_cast<float>(rand() % frame_side + 1);
    }
    cl_mem polygon_buffer = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                           polygons.size() * sizeof(float), polygons.data(),
                                           &status);
    cl_mem frame_buffer = clCreateBuffer(context, CL_MEM_WRITE_ONLY,
                                         frame_side * frame_side * sizeof(cl_uint), nullptr,
                                         &status);

    auto start = std::chrono::steady_clock::now();
    const char *source = kernel.source.c_str();
    cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &status);
    status = clBuildProgram(program, 1, &device, nullptr, nullptr, nullptr);
    double build = seconds_since(start);
    if (status != CL_SUCCESS) {
        fprintf(stderr, "compile_bench: %s: clBuildProgram failed: %d\n", kernel.name.c_str(), status);
        return 1;
    }
    cl_kernel raster = clCreateKernel(program, "raster_kernel", &status);
    int count = scene_polygons, width = frame_side, height = frame_side, view = 0;
    clSetKernelArg(raster, 0, sizeof(cl_mem), &polygon_buffer);
    clSetKernelArg(raster, 1, sizeof(cl_mem), &frame_buffer);
    clSetKernelArg(raster, 2, sizeof(int), &count);
    clSetKernelArg(raster, 3, sizeof(int), &width);
    clSetKernelArg(raster, 4, sizeof(int), &height);
    clSetKernelArg(raster, 5, sizeof(int), &view);
    size_t global[2] = {frame_side, frame_side};
    size_t local[2] = {shape_w, shape_h};
    size_t kernel_max = 0;
    clGetKernelWorkGroupInfo(raster, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(kernel_max),
                             &kernel_max, nullptr);
    if (shape_w != 0 && (shape_w * shape_h > kernel_max || frame_side % shape_w != 0 ||
                         frame_side % shape_h != 0)) {
        fprintf(stderr, "compile_bench: %s: %zux%zu groups do not fit (%zu work-items at most)\n",
                kernel.name.c_str(), shape_w, shape_h, kernel_max);
        return 1;
    }
    double launches[2] = {0.0, 0.0};
    for (double &seconds : launches) {
        start = std::chrono::steady_clock::now();
        status = clEnqueueNDRangeKernel(queue, raster, 2, nullptr, global,
                                        shape_w != 0 ? local : nullptr, 0, nullptr, nullptr);
        if (status == CL_SUCCESS) {
            status = clFinish(queue);
        }
        seconds = seconds_since(start);
        if (status != CL_SUCCESS) {
            fprintf(stderr, "compile_bench: %s: the launch failed: %d\n", kernel.name.c_str(), status);
            return 1;
        }
    }
    printf("device %s\n", device_name(device).c_str());
    printf("times %.4f %.4f %.4f\n", build, launches[0], launches[1]);
    clReleaseKernel(raster);
    clReleaseProgram(program);
    clReleaseMemObject(frame_buffer);
    clReleaseMemObject(polygon_buffer);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return 0;
}

// The bytes of the compiled kernels (*.so) under dir: PoCL's cache keeps a
// work-group function's machine code there, one file per group shape.
long compiled_bytes(const std::string &dir)
{
    namespace fs = std::filesystem;
    long total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".so") {
            total += static_cast<long>(it->file_size(error));
        }
    }
    return total;
}

void remove_tree(const std::string &dir)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

struct compile_times {
    double build, first_launch, compiled_launch;
    long bytes;
    std::string device;
};

// Runs this program as a child for one kernel with a new, empty PoCL
// cache, and reads its figures back.
bool run_child(const char *self, const bench_kernel &kernel, const char *shape,
               compile_times &times)
{
    char cache_template[] = "/tmp/compile_bench_XXXXXX";
    if (mkdtemp(cache_template) == nullptr) {
        perror("compile_bench: mkdtemp");
        return false;
    }
    std::string cache = cache_template;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        perror("compile_bench: pipe");
        remove_tree(cache);
        return false;
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv("POCL_CACHE_DIR", cache.c_str(), 1);
        const char *args[] = {self, "--child", kernel.name.c_str(), shape, nullptr};
        execv(self, const_cast<char **>(args));
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string output;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    times.bytes = compiled_bytes(cache);
    remove_tree(cache);
    size_t device_at = output.find("device ");
    size_t times_at = output.find("times ");
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        device_at == std::string::npos || times_at == std::string::npos ||
        sscanf(output.c_str() + times_at, "times %lf %lf %lf", &times.build,
               &times.first_launch, &times.compiled_launch) != 3) {
        fprintf(stderr, "compile_bench: %s: the timing run failed\n", kernel.name.c_str());
        return false;
    }
    size_t device_end = output.find('\n', device_at);
    times.device = output.substr(device_at + 7, device_end - device_at - 7);
    return true;
}

bool parse_shape(const char *text, size_t &w, size_t &h)
{
    unsigned long a = 0, b = 0;
    char extra = 0;
    if (sscanf(text, "%lux%lu%c", &a, &b, &extra) != 2 || a < 1 || b < 1 || a > 1024 ||
        b > 1024) {
        return false;
    }
    w = a;
    h = b;
    return true;
}

void print_range(const char *what, const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    printf("  %s %6.2f s (%.2f to %.2f)", what, median_of(values), sorted.front(), sorted.back());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--child") == 0) {
        size_t w = 0, h = 0;
        if (strcmp(argv[3], "own") != 0 && !parse_shape(argv[3], w, h)) {
            return 2;
        }
        bench_kernel kernel;
        if (!find_kernel(argv[2], kernel)) {
            return 2;
        }
        if (strcmp(argv[3], "own") == 0) {
            w = h = kernel.group_side;
        }
        return time_one_compile(kernel, w, h);
    }

    int repeats = 3;
    const char *shape = "own";
    std::vector<bench_kernel> chosen;
    for (int i = 1; i < argc; i++) {
        size_t w, h;
        if (strcmp(argv[i], "--repeats") == 0 && i + 1 < argc && parse_count(argv[i + 1], repeats)) {
            i++;
        } else if (strcmp(argv[i], "--shape") == 0 && i + 1 < argc &&
                   parse_shape(argv[i + 1], w, h)) {
            shape = argv[++i];
        } else if (strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            bench_kernel kernel;
            if (!find_kernel(argv[i + 1], kernel)) {
                fprintf(stderr, "compile_bench: no kernel named %s, and no such file\n",
                        argv[i + 1]);
                return 2;
            }
            chosen.push_back(kernel);
            i++;
        } else {
            fprintf(stderr, "usage: compile_bench [--repeats N] [--kernel "
                            "straightforward|library|cpu|gpu|FILE]... [--shape WxH]\n");
            return 2;
        }
    }
    if (chosen.empty()) {
        chosen = all_kernels();
    }
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        perror("compile_bench: /proc/self/exe");
        return 1;
    }
    self[length] = '\0';

    printf("compile_bench: each kernel compiled %d times from an empty PoCL cache, "
           "%dx%d pixels, %d polygons; median (least to most)\n",
           repeats, frame_side, frame_side, scene_polygons);
    int failed = 0;
    std::string device;
    for (const bench_kernel &kernel : chosen) {
        std::vector<double> builds, compiles, firsts;
        long bytes = 0;
        for (int r = 0; r < repeats; r++) {
            compile_times times;
            if (!run_child(self, kernel, shape, times)) {
                failed = 1;
                break;
            }
            builds.push_back(times.build);
            firsts.push_back(times.first_launch);
            compiles.push_back(times.first_launch - times.compiled_launch);
            bytes = times.bytes;
            device = times.device;
        }
        if (builds.size() != static_cast<size_t>(repeats)) {
            continue;
        }
        std::string group = strcmp(shape, "own") != 0 ? shape
                            : kernel.group_side != 0
                                ? std::to_string(kernel.group_side) + "x" +
                                      std::to_string(kernel.group_side)
                                : "runtime's";
        printf("%-16s %-9s groups:", kernel.name.c_str(), group.c_str());
        print_range("clBuildProgram", builds);
        print_range("first launch", firsts);
        print_range("of it compiling", compiles);
        std::vector<double> totals;
        for (int r = 0; r < repeats; r++) {
            totals.push_back(builds[r] + compiles[r]);
        }
        print_range("compile in all", totals);
        if (bytes > 0) {
            printf("  machine code %ld KB", bytes / 1024);
        }
        printf("\n");
    }
    printf("device: %s; %ld processors online\n", device.c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    return failed;
}
