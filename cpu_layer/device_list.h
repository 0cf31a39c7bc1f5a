// A platform's devices of one type, asked of a given clGetDeviceIDs: the
// layer asks the runtime's own entry behind it, librasterizer_fast the
// layer's entry in front.
#ifndef DEVICE_LIST_H
#define DEVICE_LIST_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <vector>

// None where the query fails or finds none.
template <typename Query>
std::vector<cl_device_id> devices_of(Query query, cl_platform_id platform, cl_device_type type)
{
    cl_uint count = 0;
    if (query(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0) {
        return {};
    }
    std::vector<cl_device_id> devices(count);
    if (query(platform, type, count, devices.data(), nullptr) != CL_SUCCESS) {
        return {};
    }
    return devices;
}

#endif
