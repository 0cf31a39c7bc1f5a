// Test interposer, loaded with LD_PRELOAD in front of the OpenCL loader (and
// the CPU-device layer). Switched by environment variables:
//
//   RT_TRACE=FILE      append one line per OpenCL call that the library's
//                      pipeline makes: "<call> <handle>" for creations and
//                      releases (handle in hex), "clEnqueueFillBuffer
//                      <offset> <size>" for fills, "<call>" for the others
//   RT_HOST_TRACE=FILE the same for the calls the host makes outside
//                      render(), such as the program's start-up check
//   RT_FAIL=CALL:N:S   make the N-th call (1-based) of CALL fail with status
//                      S without reaching the runtime; for calls that report
//                      through an out-argument, S goes there and null is
//                      returned
//   RT_DUMP_DIR=DIR    save each uploaded polygon array as upload_<k>.bin and
//                      each read-back frame as readback_<k>.bin (k from 1)
//   RT_SOURCE_FILE=F   save the text of each program created from source
//                      to F, the last one kept
//   RT_SHAPE_FILE=F    write the work-group shape of each launch render()
//                      makes, as it reaches the loader ("16x16", or
//                      "runtime" where the runtime is left to choose), to F,
//                      the last one kept
//   RT_POLYGONS=N      bind N instead of the library's value to kernel
//                      argument 2 (polygon_count), for quick frames of the
//                      real kernel over the first N polygons of each scene
//   RT_CONTEXT_REFS=F  write the context's reference count as the library's
//                      clReleaseContext reaches the runtime to F: 1 where
//                      nothing else holds the context any more
//   RT_TIME=T          time() returns T, pinning the generator's seed
//   RT_LOCAL_MEM=N     report N bytes as every device's local memory
//   RT_DEVICE_TYPE=gpu report every device's type as CL_DEVICE_TYPE_GPU, as
//                      a GPU's driver would; =accelerator as
//                      CL_DEVICE_TYPE_ACCELERATOR, a kind that is neither
//   RT_REFUSE_MPROTECT=1
//                      mprotect() refuses to make memory writable (EACCES),
//                      as a hardened system may
//   RT_REPLACE_SOURCE=FROM:TO[,FROM:TO...]
//                      a program created from exactly the text of file FROM
//                      is built from the text of file TO instead, as a
//                      driver whose compiler treats FROM otherwise would;
//                      RT_SOURCE_FILE keeps the text that was asked for
//
// RT_TRACE, RT_FAIL, RT_DUMP_DIR, RT_SOURCE_FILE, RT_SHAPE_FILE,
// RT_CONTEXT_REFS and RT_POLYGONS see only the calls made while render() runs: the interposer
// wraps render() to know when that is. A host may make OpenCL calls of its
// own before it calls render() (the program checks a fast kernel against
// the library's on small scenes), and those must neither shift the counts
// by which a failure is injected, nor add to the trace of the library's
// objects, nor run their small scenes with a shrunk polygon count. RT_TIME,
// RT_LOCAL_MEM, RT_DEVICE_TYPE, RT_REFUSE_MPROTECT and RT_REPLACE_SOURCE
// stand for the machine and act everywhere.

#include "rasterizer.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

template <typename F> F next_symbol(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        fprintf(stderr, "cl_interposer: %s not found behind the interposer\n", name);
        abort();
    }
    return reinterpret_cast<F>(symbol);
}

#define REAL(name) static auto real = next_symbol<decltype(&name)>(#name)

// Set while the library's render() runs.
bool library_running = false;

void append_trace_line(const char *line, int length)
{
    const char *path = getenv(library_running ? "RT_TRACE" : "RT_HOST_TRACE");
    if (path == nullptr) {
        return;
    }
    // One append per line, so the trace survives the exit() of a failed check.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ssize_t written = write(fd, line, static_cast<size_t>(length));
        (void)written;
        close(fd);
    }
}

void trace(const char *call, const void *handle = nullptr, bool with_handle = false)
{
    char line[128];
    int length = with_handle ? snprintf(line, sizeof line, "%s %p\n", call, handle)
                             : snprintf(line, sizeof line, "%s\n", call);
    append_trace_line(line, length);
}

// A fill with the part of the buffer it covers.
void trace_fill(size_t offset, size_t size)
{
    char line[128];
    int length = snprintf(line, sizeof line, "clEnqueueFillBuffer %zu %zu\n", offset, size);
    append_trace_line(line, length);
}

// The context's reference count as the library's release of it reaches the
// runtime.
void save_context_references(cl_context context)
{
    const char *path = getenv("RT_CONTEXT_REFS");
    if (path == nullptr || !library_running) {
        return;
    }
    REAL(clGetContextInfo);
    cl_uint references = 0;
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        return;
    }
    if (real(context, CL_CONTEXT_REFERENCE_COUNT, sizeof references, &references, nullptr) ==
        CL_SUCCESS) {
        fprintf(file, "%u\n", references);
    } else {
        fputs("unknown\n", file);
    }
    fclose(file);
}

// Counts the calls of each name and answers whether this one is to fail.
bool should_fail(const char *call, cl_int *status)
{
    static char fail_call[64];
    static long fail_nth = 0;
    static cl_int fail_status = 0;
    static long seen = 0;
    static bool parsed = false;
    if (!parsed) {
        parsed = true;
        const char *setting = getenv("RT_FAIL");
        if (setting != nullptr) {
            int status_value = 0;
            if (sscanf(setting, "%63[^:]:%ld:%d", fail_call, &fail_nth, &status_value) != 3) {
                fprintf(stderr, "cl_interposer: bad RT_FAIL '%s'\n", setting);
                abort();
            }
            fail_status = status_value;
        }
    }
    if (!library_running || fail_nth == 0 || strcmp(call, fail_call) != 0) {
        return false;
    }
    seen++;
    if (seen != fail_nth) {
        return false;
    }
    *status = fail_status;
    return true;
}

void dump(const char *prefix, int index, const void *data, size_t bytes)
{
    const char *dir = getenv("RT_DUMP_DIR");
    if (dir == nullptr) {
        return;
    }
    std::string path = std::string(dir) + "/" + prefix + "_" + std::to_string(index) + ".bin";
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, bytes, file) != bytes) {
        fprintf(stderr, "cl_interposer: cannot write %s\n", path.c_str());
        abort();
    }
    fclose(file);
}

// The program text as the runtime reads it: the strings one after another.
std::string joined_source(cl_uint count, const char **strings, const size_t *lengths)
{
    std::string text;
    for (cl_uint i = 0; strings != nullptr && i < count; i++) {
        size_t length = lengths != nullptr && lengths[i] != 0 ? lengths[i] : strlen(strings[i]);
        text.append(strings[i], length);
    }
    return text;
}

std::string file_text(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        fprintf(stderr, "cl_interposer: cannot read %s\n", path);
        abort();
    }
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    fclose(file);
    return text;
}

// The text to build instead of `asked`, or null to build it as it is.
const std::string *replaced_source(const std::string &asked)
{
    static bool parsed = false;
    static std::vector<std::pair<std::string, std::string>> replacements;
    const char *setting = getenv("RT_REPLACE_SOURCE");
    if (setting == nullptr) {
        return nullptr;
    }
    if (!parsed) {
        parsed = true;
        std::string pairs = setting;
        for (size_t start = 0; start <= pairs.size();) {
            size_t end = pairs.find(',', start);
            std::string pair = pairs.substr(start, end == std::string::npos ? end : end - start);
            size_t colon = pair.find(':');
            if (colon == std::string::npos) {
                fprintf(stderr, "cl_interposer: bad RT_REPLACE_SOURCE '%s'\n", setting);
                abort();
            }
            replacements.emplace_back(file_text(pair.substr(0, colon).c_str()),
                                      file_text(pair.substr(colon + 1).c_str()));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    for (const auto &replacement : replacements) {
        if (asked == replacement.first) {
            return &replacement.second;
        }
    }
    return nullptr;
}

void save_source(cl_uint count, const char **strings, const size_t *lengths)
{
    const char *path = getenv("RT_SOURCE_FILE");
    if (path == nullptr || strings == nullptr || !library_running) {
        return;
    }
    std::string text = joined_source(count, strings, lengths);
    FILE *file = fopen(path, "wb");
    bool ok = file != nullptr && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file == nullptr || fclose(file) != 0 || !ok) {
        fprintf(stderr, "cl_interposer: cannot write %s\n", path);
        abort();
    }
}

// Writes a device query's answer as clGetDeviceInfo would.
template <typename T> cl_int answer_device_info(T answer, size_t size, void *value,
                                                size_t *size_returned)
{
    if (size_returned != nullptr) {
        *size_returned = sizeof answer;
    }
    if (value != nullptr) {
        if (size < sizeof answer) {
            return CL_INVALID_VALUE;
        }
        memcpy(value, &answer, sizeof answer);
    }
    return CL_SUCCESS;
}

// The work-group shape of render()'s launch as it reaches the loader:
// "WxH", or "runtime" where it is left to the runtime. The last is kept.
void save_launch_shape(cl_uint dims, const size_t *local)
{
    const char *path = getenv("RT_SHAPE_FILE");
    if (path == nullptr || !library_running) {
        return;
    }
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        return;
    }
    if (local == nullptr) {
        fputs("runtime\n", file);
    } else {
        fprintf(file, "%zux%zu\n", local[0], dims > 1 ? local[1] : static_cast<size_t>(1));
    }
    fclose(file);
}

} // namespace

extern "C" {

// The library's entry, wrapped: what runs inside it is the library's pipeline.
void render(void)
{
    REAL(render);
    library_running = true;
    real();
    library_running = false;
}

// A system that refuses to make a library's relocated links writable
// again (a hardened kernel's policy).
int mprotect(void *address, size_t length, int protection)
{
    REAL(mprotect);
    if (getenv("RT_REFUSE_MPROTECT") != nullptr && (protection & PROT_WRITE) != 0) {
        errno = EACCES;
        return -1;
    }
    return real(address, length, protection);
}

time_t time(time_t *out)
{
    REAL(time);
    const char *pinned = getenv("RT_TIME");
    time_t now = pinned != nullptr ? static_cast<time_t>(atoll(pinned)) : real(nullptr);
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

cl_context clCreateContext(const cl_context_properties *properties, cl_uint num_devices,
                           const cl_device_id *devices,
                           void(CL_CALLBACK *notify)(const char *, const void *, size_t, void *),
                           void *user_data, cl_int *errcode_ret)
{
    REAL(clCreateContext);
    cl_context context = real(properties, num_devices, devices, notify, user_data, errcode_ret);
    trace("clCreateContext", context, true);
    return context;
}

cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device,
                                      cl_command_queue_properties properties,
                                      cl_int *errcode_ret)
{
    REAL(clCreateCommandQueue);
    cl_command_queue queue = real(context, device, properties, errcode_ret);
    trace("clCreateCommandQueue", queue, true);
    return queue;
}

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void *host_ptr,
                      cl_int *errcode_ret)
{
    REAL(clCreateBuffer);
    cl_int status = CL_SUCCESS;
    if (should_fail("clCreateBuffer", &status)) {
        if (errcode_ret != nullptr) {
            *errcode_ret = status;
        }
        return nullptr;
    }
    cl_mem buffer = real(context, flags, size, host_ptr, errcode_ret);
    trace("clCreateBuffer", buffer, true);
    return buffer;
}

cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char **strings,
                                     const size_t *lengths, cl_int *errcode_ret)
{
    REAL(clCreateProgramWithSource);
    cl_int status = CL_SUCCESS;
    if (should_fail("clCreateProgramWithSource", &status)) {
        if (errcode_ret != nullptr) {
            *errcode_ret = status;
        }
        return nullptr;
    }
    cl_program program = nullptr;
    const std::string *replacement = replaced_source(joined_source(count, strings, lengths));
    if (replacement != nullptr) {
        const char *text = replacement->c_str();
        program = real(context, 1, &text, nullptr, errcode_ret);
    } else {
        program = real(context, count, strings, lengths, errcode_ret);
    }
    trace("clCreateProgramWithSource", program, true);
    save_source(count, strings, lengths);
    return program;
}

cl_int clBuildProgram(cl_program program, cl_uint num_devices, const cl_device_id *devices,
                      const char *options, void(CL_CALLBACK *notify)(cl_program, void *),
                      void *user_data)
{
    REAL(clBuildProgram);
    trace("clBuildProgram");
    cl_int status = CL_SUCCESS;
    if (should_fail("clBuildProgram", &status)) {
        return status;
    }
    return real(program, num_devices, devices, options, notify, user_data);
}

cl_kernel clCreateKernel(cl_program program, const char *name, cl_int *errcode_ret)
{
    REAL(clCreateKernel);
    cl_int status = CL_SUCCESS;
    if (should_fail("clCreateKernel", &status)) {
        if (errcode_ret != nullptr) {
            *errcode_ret = status;
        }
        return nullptr;
    }
    cl_kernel kernel = real(program, name, errcode_ret);
    trace("clCreateKernel", kernel, true);
    return kernel;
}

cl_int clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void *value)
{
    REAL(clSetKernelArg);
    trace("clSetKernelArg");
    cl_int status = CL_SUCCESS;
    if (should_fail("clSetKernelArg", &status)) {
        return status;
    }
    const char *polygons = getenv("RT_POLYGONS");
    if (index == 2 && size == sizeof(cl_int) && polygons != nullptr && library_running) {
        cl_int count = atoi(polygons);
        return real(kernel, index, size, &count);
    }
    return real(kernel, index, size, value);
}

cl_int clEnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                            size_t offset, size_t size, const void *ptr, cl_uint num_events,
                            const cl_event *events, cl_event *event)
{
    REAL(clEnqueueWriteBuffer);
    static int uploads = 0;
    trace("clEnqueueWriteBuffer");
    cl_int status = CL_SUCCESS;
    if (should_fail("clEnqueueWriteBuffer", &status)) {
        return status;
    }
    if (library_running) {
        dump("upload", ++uploads, ptr, size);
    }
    return real(queue, buffer, blocking, offset, size, ptr, num_events, events, event);
}

cl_int clEnqueueFillBuffer(cl_command_queue queue, cl_mem buffer, const void *pattern,
                           size_t pattern_size, size_t offset, size_t size, cl_uint num_events,
                           const cl_event *events, cl_event *event)
{
    REAL(clEnqueueFillBuffer);
    trace_fill(offset, size);
    cl_int status = CL_SUCCESS;
    if (should_fail("clEnqueueFillBuffer", &status)) {
        return status;
    }
    return real(queue, buffer, pattern, pattern_size, offset, size, num_events, events, event);
}

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims,
                              const size_t *offset, const size_t *global, const size_t *local,
                              cl_uint num_events, const cl_event *events, cl_event *event)
{
    REAL(clEnqueueNDRangeKernel);
    trace("clEnqueueNDRangeKernel");
    cl_int status = CL_SUCCESS;
    if (should_fail("clEnqueueNDRangeKernel", &status)) {
        return status;
    }
    save_launch_shape(dims, local);
    return real(queue, kernel, dims, offset, global, local, num_events, events, event);
}

cl_int clFinish(cl_command_queue queue)
{
    REAL(clFinish);
    trace("clFinish");
    cl_int status = CL_SUCCESS;
    if (should_fail("clFinish", &status)) {
        return status;
    }
    return real(queue);
}

cl_int clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                           size_t offset, size_t size, void *ptr, cl_uint num_events,
                           const cl_event *events, cl_event *event)
{
    REAL(clEnqueueReadBuffer);
    static int readbacks = 0;
    trace("clEnqueueReadBuffer");
    cl_int status = CL_SUCCESS;
    if (should_fail("clEnqueueReadBuffer", &status)) {
        return status;
    }
    status = real(queue, buffer, blocking, offset, size, ptr, num_events, events, event);
    if (status == CL_SUCCESS && blocking && library_running) {
        dump("readback", ++readbacks, ptr, size);
    }
    return status;
}

cl_int clReleaseMemObject(cl_mem buffer)
{
    REAL(clReleaseMemObject);
    trace("clReleaseMemObject", buffer, true);
    return real(buffer);
}

cl_int clReleaseKernel(cl_kernel kernel)
{
    REAL(clReleaseKernel);
    trace("clReleaseKernel", kernel, true);
    return real(kernel);
}

cl_int clReleaseProgram(cl_program program)
{
    REAL(clReleaseProgram);
    trace("clReleaseProgram", program, true);
    return real(program);
}

cl_int clReleaseCommandQueue(cl_command_queue queue)
{
    REAL(clReleaseCommandQueue);
    trace("clReleaseCommandQueue", queue, true);
    return real(queue);
}

cl_int clReleaseContext(cl_context context)
{
    REAL(clReleaseContext);
    trace("clReleaseContext", context, true);
    save_context_references(context);
    return real(context);
}

cl_int clGetDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void *value,
                       size_t *size_returned)
{
    REAL(clGetDeviceInfo);
    const char *local_memory = getenv("RT_LOCAL_MEM");
    const char *device_type = getenv("RT_DEVICE_TYPE");
    if (name == CL_DEVICE_LOCAL_MEM_SIZE && local_memory != nullptr) {
        cl_ulong bytes = strtoull(local_memory, nullptr, 10);
        return answer_device_info(bytes, size, value, size_returned);
    }
    if (name == CL_DEVICE_TYPE && device_type != nullptr) {
        bool gpu = strcmp(device_type, "gpu") == 0;
        if (!gpu && strcmp(device_type, "accelerator") != 0) {
            fprintf(stderr, "cl_interposer: bad RT_DEVICE_TYPE '%s'\n", device_type);
            abort();
        }
        cl_device_type type = gpu ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_ACCELERATOR;
        return answer_device_info(type, size, value, size_returned);
    }
    return real(device, name, size, value, size_returned);
}

} // extern "C"
