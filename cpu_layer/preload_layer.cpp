// The preloaded layer (librasterizer_cpu_layer.so): the OpenCL entry points
// in front of the loader for every caller in the process. From the start, a
// query for GPU devices on a platform without one gets its CPU devices and
// launches get the CPU kernel's work-group shape; platforms and devices keep
// the runtime's order.

#include "cpu_device_layer.h"
#include "layer_settings.h"
#include "work_group_shape.h"

layer_settings current_layer_settings = {true, cpu_group_side, nullptr, nullptr};

namespace {

template <typename F> F loader_entry(const char *name)
{
    return reinterpret_cast<F>(symbol_behind_layer(name));
}

#define LOADER_ENTRY(name) static auto real = loader_entry<decltype(&name)>(#name)

// Before the runtime starts its worker threads: the layer is loaded ahead
// of everything else.
__attribute__((constructor)) void enlarge_stacks_at_load()
{
    enlarge_default_thread_stack();
}

} // namespace

extern "C" __attribute__((visibility("default"))) cl_int
clGetPlatformIDs(cl_uint num_entries, cl_platform_id *platforms, cl_uint *num_platforms)
{
    LOADER_ENTRY(clGetPlatformIDs);
    return layer_get_platform_ids(real, num_entries, platforms, num_platforms);
}

extern "C" __attribute__((visibility("default"))) cl_int
clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type, cl_uint num_entries,
               cl_device_id *devices, cl_uint *num_devices)
{
    LOADER_ENTRY(clGetDeviceIDs);
    return layer_get_device_ids(real, platform, device_type, num_entries, devices, num_devices);
}

extern "C" __attribute__((visibility("default"))) cl_int
clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
                       const size_t *global_offset, const size_t *global_size,
                       const size_t *local_size, cl_uint event_count,
                       const cl_event *wait_list, cl_event *event)
{
    LOADER_ENTRY(clEnqueueNDRangeKernel);
    return layer_enqueue_nd_range_kernel(real, queue, kernel, work_dim, global_offset,
                                         global_size, local_size, event_count, wait_list, event);
}
