// CPU-device layer, loaded with LD_PRELOAD in front of the OpenCL loader.
//
// It answers a query for GPU devices with the platform's CPU devices when the
// platform has no GPU, so a program that insists on a GPU runs on a CPU-only
// OpenCL implementation such as PoCL. Every other call, and every query that
// finds a GPU or fails for another reason, goes through unchanged, except
// that a two-dimensional launch that leaves the work-group shape to the
// runtime gets the shape that suits a CPU (work_group_shape.h) where the
// kernel allows it, and that threads get stacks large enough for the
// largest work-groups (below).

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <dlfcn.h>
#include <pthread.h>

#include "work_group_shape.h"

namespace {

using get_device_ids_fn = cl_int (*)(cl_platform_id, cl_device_type, cl_uint,
                                     cl_device_id *, cl_uint *);

// The entry point behind the layer, or null when there is no loader.
template <typename F> F next_symbol(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

get_device_ids_fn real_get_device_ids()
{
    static get_device_ids_fn real = next_symbol<get_device_ids_fn>("clGetDeviceIDs");
    return real;
}

// The largest work-group the kernel can run on the queue's device, or 0
// when that cannot be asked.
size_t kernel_max_work_group(cl_command_queue queue, cl_kernel kernel)
{
    static auto queue_info = next_symbol<decltype(&clGetCommandQueueInfo)>("clGetCommandQueueInfo");
    static auto group_info =
        next_symbol<decltype(&clGetKernelWorkGroupInfo)>("clGetKernelWorkGroupInfo");
    cl_device_id device = nullptr;
    size_t largest = 0;
    if (queue_info == nullptr || group_info == nullptr ||
        queue_info(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr) != CL_SUCCESS ||
        group_info(kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof largest, &largest,
                   nullptr) != CL_SUCCESS) {
        return 0;
    }
    return largest;
}

// PoCL runs a work-group on one worker thread and keeps, for every
// work-item, the values that live across a barrier on that thread's stack.
// For a kernel with much such state the largest groups the device allows
// overflow the usual 8 MB: the CPU kernel needs about 10 MB at 4,000
// work-items and crashes there. The workers take the process's default
// stack size, so the layer raises that before the runtime starts them. It
// only reserves address space; pages are used as they are touched.
const size_t thread_stack_bytes = 32u << 20;

__attribute__((constructor)) void enlarge_default_thread_stack()
{
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0) {
        return;
    }
    size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size < thread_stack_bytes &&
        pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0) {
        pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
}

} // namespace

extern "C" __attribute__((visibility("default"))) cl_int
clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type,
               cl_uint num_entries, cl_device_id *devices, cl_uint *num_devices)
{
    get_device_ids_fn real = real_get_device_ids();
    if (real == nullptr) {
        return CL_INVALID_OPERATION; // no OpenCL loader behind the layer
    }
    cl_int status = real(platform, device_type, num_entries, devices, num_devices);
    if (device_type != CL_DEVICE_TYPE_GPU || status != CL_DEVICE_NOT_FOUND) {
        return status;
    }
    return real(platform, CL_DEVICE_TYPE_CPU, num_entries, devices, num_devices);
}

extern "C" __attribute__((visibility("default"))) cl_int
clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
                       const size_t *global_offset, const size_t *global_size,
                       const size_t *local_size, cl_uint event_count,
                       const cl_event *wait_list, cl_event *event)
{
    static auto real = next_symbol<decltype(&clEnqueueNDRangeKernel)>("clEnqueueNDRangeKernel");
    if (real == nullptr) {
        return CL_INVALID_OPERATION;
    }
    size_t chosen[2] = {0, 0};
    if (local_size == nullptr && work_dim == 2 && global_size != nullptr &&
        choose_work_group_shape(kernel_max_work_group(queue, kernel), global_size, chosen)) {
        local_size = chosen;
    }
    return real(queue, kernel, work_dim, global_offset, global_size, local_size, event_count,
                wait_list, event);
}
