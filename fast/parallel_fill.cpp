#include "parallel_fill.h"

#include "cpu_device_layer.h"
#include "device_pick.h"

#include <cstring>
#include <mutex>

namespace {

// One work-item writes one 16-byte vector of the pattern; a group of 64
// writes a kilobyte, and the runtime's share of a fill is what is left
// over from whole groups.
const char *fill_kernel_text =
    "kernel void fill_pattern(global uint4 *buffer, uint pattern)\n"
    "{\n"
    "    buffer[get_global_id(0)] = (uint4)(pattern);\n"
    "}\n";
const size_t vector_bytes = 16;
const size_t fill_group = 64;
// Below this a launch costs more than the runtime's own fill.
const size_t least_parallel_bytes = 64 * 1024;

// The fill's own OpenCL work goes to the loader's entry points, past
// anything in front of them: it is no call of the library's, and a tracer
// in front of the loader that counts those must not see it.
struct loader_calls {
    decltype(&clCreateProgramWithSource) create_program;
    decltype(&clBuildProgram) build_program;
    decltype(&clCreateKernel) create_kernel;
    decltype(&clGetKernelWorkGroupInfo) kernel_group_info;
    decltype(&clSetKernelArg) set_kernel_arg;
    decltype(&clEnqueueNDRangeKernel) enqueue_kernel;
    decltype(&clReleaseKernel) release_kernel;
    decltype(&clReleaseProgram) release_program;
};

template <typename F> F loader_entry(const char *name)
{
    return reinterpret_cast<F>(symbol_behind_layer(name));
}

const loader_calls &loader()
{
    static const loader_calls calls = {
        loader_entry<decltype(&clCreateProgramWithSource)>("clCreateProgramWithSource"),
        loader_entry<decltype(&clBuildProgram)>("clBuildProgram"),
        loader_entry<decltype(&clCreateKernel)>("clCreateKernel"),
        loader_entry<decltype(&clGetKernelWorkGroupInfo)>("clGetKernelWorkGroupInfo"),
        loader_entry<decltype(&clSetKernelArg)>("clSetKernelArg"),
        loader_entry<decltype(&clEnqueueNDRangeKernel)>("clEnqueueNDRangeKernel"),
        loader_entry<decltype(&clReleaseKernel)>("clReleaseKernel"),
        loader_entry<decltype(&clReleaseProgram)>("clReleaseProgram")};
    return calls;
}

bool loader_found(const loader_calls &cl)
{
    return cl.create_program != nullptr && cl.build_program != nullptr &&
           cl.create_kernel != nullptr && cl.kernel_group_info != nullptr &&
           cl.set_kernel_arg != nullptr && cl.enqueue_kernel != nullptr &&
           cl.release_kernel != nullptr && cl.release_program != nullptr;
}

// The fill kernel of the one context the library fills on (one render()
// at a time): built at the context's first fill, released when the library
// releases the context. `failed`: it does not build or fit there, and the
// runtime fills everything until then.
struct held_kernel {
    cl_context context = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    bool failed = false;
};

std::mutex held_lock;
held_kernel held; // under held_lock

void release_held()
{
    if (held.kernel != nullptr) {
        loader().release_kernel(held.kernel);
    }
    if (held.program != nullptr) {
        loader().release_program(held.program);
    }
    held = held_kernel{};
}

bool build_held(cl_context context, cl_device_id device)
{
    const loader_calls &cl = loader();
    if (!loader_found(cl)) {
        return false;
    }
    cl_int status = CL_SUCCESS;
    held.program = cl.create_program(context, 1, &fill_kernel_text, nullptr, &status);
    if (status != CL_SUCCESS ||
        cl.build_program(held.program, 1, &device, nullptr, nullptr, nullptr) != CL_SUCCESS) {
        return false;
    }
    held.kernel = cl.create_kernel(held.program, "fill_pattern", &status);
    size_t largest = 0;
    return status == CL_SUCCESS &&
           cl.kernel_group_info(held.kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof largest,
                                &largest, nullptr) == CL_SUCCESS &&
           largest >= fill_group;
}

// The context's fill kernel, built at its first fill; null where it does
// not build or fit, or where another context's is held.
cl_kernel kernel_for(cl_context context, cl_device_id device)
{
    if (held.context == nullptr) {
        bool built = build_held(context, device);
        if (!built) {
            release_held(); // what was made before the step that failed
        }
        held.context = context;
        held.failed = !built;
    }
    return held.context == context && !held.failed ? held.kernel : nullptr;
}

// Whether a fill of this form may be split, with the queue's context and
// device when it may.
bool may_split(cl_command_queue queue, cl_mem buffer, const void *pattern, size_t pattern_size,
               size_t offset, size_t size, cl_uint event_count, const cl_event *wait_list,
               const cl_event *event, cl_context &context, cl_device_id &device)
{
    if (event_count != 0 || wait_list != nullptr || event != nullptr || pattern == nullptr ||
        pattern_size != sizeof(cl_uint) || offset % vector_bytes != 0 ||
        size % pattern_size != 0 || size < least_parallel_bytes) {
        return false;
    }
    cl_command_queue_properties properties = 0;
    cl_context buffer_context = nullptr;
    cl_mem_flags flags = 0;
    size_t buffer_size = 0;
    bool known =
        clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr) ==
            CL_SUCCESS &&
        clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr) ==
            CL_SUCCESS &&
        clGetCommandQueueInfo(queue, CL_QUEUE_PROPERTIES, sizeof properties, &properties,
                              nullptr) == CL_SUCCESS &&
        clGetMemObjectInfo(buffer, CL_MEM_CONTEXT, sizeof buffer_context, &buffer_context,
                           nullptr) == CL_SUCCESS &&
        clGetMemObjectInfo(buffer, CL_MEM_FLAGS, sizeof flags, &flags, nullptr) == CL_SUCCESS &&
        clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof buffer_size, &buffer_size, nullptr) ==
            CL_SUCCESS;
    // The kernel is queued behind the runtime's part and ahead of whatever
    // the caller queues next only on an in-order queue; and it may write
    // only a buffer that kernels may write.
    return known && buffer_context == context &&
           (properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) == 0 &&
           (flags & CL_MEM_READ_ONLY) == 0 && offset <= buffer_size &&
           size <= buffer_size - offset && kind_of(device) == cpu_device;
}

// Queues the fill kernel over `vectors` vectors from `offset`; false where
// it cannot be.
bool launch_fill(cl_context context, cl_device_id device, cl_command_queue queue, cl_mem buffer,
                 const void *pattern, size_t offset, size_t vectors)
{
    std::lock_guard<std::mutex> alone(held_lock);
    cl_kernel kernel = kernel_for(context, device);
    if (kernel == nullptr) {
        return false;
    }
    const loader_calls &cl = loader();
    cl_uint value = 0;
    memcpy(&value, pattern, sizeof value);
    size_t first = offset / vector_bytes;
    size_t group = fill_group;
    return cl.set_kernel_arg(kernel, 0, sizeof buffer, &buffer) == CL_SUCCESS &&
           cl.set_kernel_arg(kernel, 1, sizeof value, &value) == CL_SUCCESS &&
           cl.enqueue_kernel(queue, kernel, 1, &first, &vectors, &group, 0, nullptr, nullptr) ==
               CL_SUCCESS;
}

} // namespace

cl_int parallel_fill_buffer(decltype(&clEnqueueFillBuffer) runtime_fill, cl_command_queue queue,
                            cl_mem buffer, const void *pattern, size_t pattern_size,
                            size_t offset, size_t size, cl_uint event_count,
                            const cl_event *wait_list, cl_event *event)
{
    if (runtime_fill == nullptr) {
        return CL_INVALID_OPERATION; // no OpenCL loader behind the companion
    }
    cl_context context = nullptr;
    cl_device_id device = nullptr;
    size_t vectors = 0;
    if (may_split(queue, buffer, pattern, pattern_size, offset, size, event_count, wait_list,
                  event, context, device)) {
        // Whole groups, leaving the runtime at least one pattern.
        vectors = (size - pattern_size) / vector_bytes / fill_group * fill_group;
    }
    size_t kernel_bytes = vectors * vector_bytes;
    cl_int status = runtime_fill(queue, buffer, pattern, pattern_size, offset + kernel_bytes,
                                 size - kernel_bytes, event_count, wait_list, event);
    if (status != CL_SUCCESS || vectors == 0 ||
        launch_fill(context, device, queue, buffer, pattern, offset, vectors)) {
        return status;
    }
    return runtime_fill(queue, buffer, pattern, pattern_size, offset, kernel_bytes, 0, nullptr,
                        nullptr);
}

void release_parallel_fill(cl_context context)
{
    std::lock_guard<std::mutex> alone(held_lock);
    if (context != nullptr && held.context == context) {
        release_held();
    }
}
