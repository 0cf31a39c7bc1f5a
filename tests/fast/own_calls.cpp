#include "own_calls.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <dlfcn.h>

#include <cstdio>
#include <vector>

namespace {

// The entry points the host calls, as a call by name reaches them or as
// the loader's own handle gives them.
struct entries {
    decltype(&clGetPlatformIDs) get_platform_ids;
    decltype(&clGetDeviceIDs) get_device_ids;
    decltype(&clEnqueueNDRangeKernel) enqueue_nd_range_kernel;
};

entries entries_for(bool through_loader_handle)
{
    if (!through_loader_handle) {
        return {&clGetPlatformIDs, &clGetDeviceIDs, &clEnqueueNDRangeKernel};
    }
    void *loader = dlopen("libOpenCL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (loader == nullptr) {
        return {nullptr, nullptr, nullptr};
    }
    return {reinterpret_cast<decltype(&clGetPlatformIDs)>(dlsym(loader, "clGetPlatformIDs")),
            reinterpret_cast<decltype(&clGetDeviceIDs)>(dlsym(loader, "clGetDeviceIDs")),
            reinterpret_cast<decltype(&clEnqueueNDRangeKernel)>(
                dlsym(loader, "clEnqueueNDRangeKernel"))};
}

const char *shape_source =
    "__kernel void shape(__global uint *out)\n"
    "{\n"
    "    if (get_global_id(0) == 0 && get_global_id(1) == 0)\n"
    "        out[0] = (uint)(get_local_size(0) | get_local_size(1) << 16);\n"
    "}\n";

// The shape the launch ran in, or an empty text where a step failed.
std::string launch_shape(const entries &e, cl_device_id device)
{
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (status != CL_SUCCESS) {
        return "";
    }
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
    cl_program program = clCreateProgramWithSource(context, 1, &shape_source, nullptr, &status);
    clBuildProgram(program, 1, &device, nullptr, nullptr, nullptr);
    cl_kernel kernel = clCreateKernel(program, "shape", &status);
    cl_mem out = clCreateBuffer(context, CL_MEM_WRITE_ONLY, sizeof(cl_uint), nullptr, &status);
    clSetKernelArg(kernel, 0, sizeof out, &out);
    const size_t global[2] = {800, 800};
    cl_uint shape = 0;
    status = e.enqueue_nd_range_kernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                       nullptr);
    if (status == CL_SUCCESS) {
        status = clEnqueueReadBuffer(queue, out, CL_TRUE, 0, sizeof shape, &shape, 0, nullptr,
                                     nullptr);
    }
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    if (status != CL_SUCCESS) {
        return "";
    }
    return std::to_string(shape & 0xFFFF) + "x" + std::to_string(shape >> 16);
}

} // namespace

std::string own_calls_seen(bool through_loader_handle)
{
    entries e = entries_for(through_loader_handle);
    if (e.get_platform_ids == nullptr || e.get_device_ids == nullptr ||
        e.enqueue_nd_range_kernel == nullptr) {
        return "no OpenCL loader";
    }
    cl_uint count = 0;
    if (e.get_platform_ids(0, nullptr, &count) != CL_SUCCESS || count == 0) {
        return "no OpenCL platform";
    }
    std::vector<cl_platform_id> platforms(count);
    e.get_platform_ids(count, platforms.data(), nullptr);
    cl_uint gpus = 0;
    for (cl_platform_id platform : platforms) {
        cl_uint found = 0;
        if (e.get_device_ids(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &found) == CL_SUCCESS) {
            gpus += found;
        }
    }
    cl_device_id first = nullptr;
    if (e.get_device_ids(platforms[0], CL_DEVICE_TYPE_ALL, 1, &first, nullptr) != CL_SUCCESS) {
        return "gpu devices " + std::to_string(gpus) + ", no device to launch on";
    }
    std::string shape = launch_shape(e, first);
    return "gpu devices " + std::to_string(gpus) + ", launch " +
           (shape.empty() ? std::string("failed") : shape);
}
