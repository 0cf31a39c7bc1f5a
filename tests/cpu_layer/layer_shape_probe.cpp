// The CPU-device layer's choice of work-group shape, seen from inside the
// kernels it launches: every work-item writes the local size it ran with.
// Run with the layer preloaded; the device is whatever answers a request
// for a GPU, as it is for the library.
//
// Each case is a launch and the shape it must have run with; the exit
// status is 0 when every case did.

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstdio>
#include <vector>

namespace {

const char *probe_source =
    "__kernel void shape(__global uint *out)\n"
    "{\n"
    "    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);\n"
    "    out[i] = (uint)(get_local_size(0) | get_local_size(1) << 16);\n"
    "}\n";

struct shape_case {
    const char *name;
    const char *kernel;
    size_t global[2];
    const size_t *local; // null: left to the runtime, or to the layer
    // The shape every work-item must report; 0 in expected_x means "not
    // 8 x 8, and dividing the global size" (the runtime's own choice).
    size_t expected_x;
    size_t expected_y;
};

const size_t four_by_two[2] = {4, 2};

const shape_case cases[] = {
    {"frame-sized launch with no shape gets 8 x 8", "shape", {800, 800}, nullptr, 8, 8},
    {"a shape the caller gives is kept", "shape", {800, 800}, four_by_two, 4, 2},
    {"8 does not divide the height: the runtime's choice", "shape", {48, 44}, nullptr, 0, 0},
};

bool run_case(cl_context context, cl_command_queue queue, cl_program program,
              const shape_case &c)
{
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, c.kernel, &status);
    size_t items = c.global[0] * c.global[1];
    cl_mem out = clCreateBuffer(context, CL_MEM_WRITE_ONLY, items * sizeof(cl_uint), nullptr,
                                &status);
    std::vector<cl_uint> shapes(items, 0);
    status = clSetKernelArg(kernel, 0, sizeof out, &out);
    if (status == CL_SUCCESS) {
        status = clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, c.global, c.local, 0, nullptr,
                                        nullptr);
    }
    if (status == CL_SUCCESS) {
        status = clEnqueueReadBuffer(queue, out, CL_TRUE, 0, items * sizeof(cl_uint),
                                     shapes.data(), 0, nullptr, nullptr);
    }
    clReleaseMemObject(out);
    clReleaseKernel(kernel);
    if (status != CL_SUCCESS) {
        printf("FAIL %s: the launch failed with status %d\n", c.name, status);
        return false;
    }
    size_t x = shapes[0] & 0xFFFF;
    size_t y = shapes[0] >> 16;
    for (size_t i = 1; i < items; i++) {
        if (shapes[i] != shapes[0]) {
            printf("FAIL %s: work-items report different shapes\n", c.name);
            return false;
        }
    }
    bool ok = c.expected_x != 0
                  ? x == c.expected_x && y == c.expected_y
                  : !(x == 8 && y == 8) && c.global[0] % x == 0 && c.global[1] % y == 0;
    if (c.expected_x != 0) {
        printf("%s %s: expected %zu x %zu, ran %zu x %zu\n", ok ? "ok  " : "FAIL", c.name,
               c.expected_x, c.expected_y, x, y);
    } else {
        printf("%s %s: expected a shape other than 8 x 8 that divides %zu x %zu, ran %zu x %zu\n",
               ok ? "ok  " : "FAIL", c.name, c.global[0], c.global[1], x, y);
    }
    return ok;
}

} // namespace

int main()
{
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_uint count = 0;
    if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0 ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, &count) != CL_SUCCESS ||
        count == 0) {
        printf("FAIL no device answers a request for a GPU (is the layer preloaded?)\n");
        return 1;
    }
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
    cl_program program = clCreateProgramWithSource(context, 1, &probe_source, nullptr, &status);
    if (clBuildProgram(program, 1, &device, nullptr, nullptr, nullptr) != CL_SUCCESS) {
        printf("FAIL the probe kernels do not build\n");
        return 1;
    }
    int failed = 0;
    for (const shape_case &c : cases) {
        failed += run_case(context, queue, program, c) ? 0 : 1;
    }
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    int total = static_cast<int>(sizeof cases / sizeof cases[0]);
    printf("%d passed, %d failed\n", total - failed, failed);
    return failed == 0 ? 0 : 1;
}
