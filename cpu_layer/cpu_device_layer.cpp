// CPU-device layer, loaded with LD_PRELOAD in front of the OpenCL loader.
//
// It answers a query for GPU devices with the platform's CPU devices when the
// platform has no GPU, so a program that insists on a GPU runs on a CPU-only
// OpenCL implementation such as PoCL. Every other call, and every query that
// finds a GPU or fails for another reason, goes through unchanged.

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <dlfcn.h>

namespace {

using get_device_ids_fn = cl_int (*)(cl_platform_id, cl_device_type, cl_uint,
                                     cl_device_id *, cl_uint *);

get_device_ids_fn real_get_device_ids()
{
    static get_device_ids_fn real = reinterpret_cast<get_device_ids_fn>(
        dlsym(RTLD_NEXT, "clGetDeviceIDs"));
    return real;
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
