#include "kernel_file_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

const char *const kernel_contract =
    "__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,\n"
    "                            int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)";

namespace {

// What the library binds, argument by argument: a buffer for the two
// pointers, an int for the rest.
struct expected_argument {
    const char *type;
    const char *alternative_type; // the same type spelt otherwise, or null
    bool global_pointer;
};

const expected_argument expected_arguments[6] = {
    {"float*", nullptr, true}, {"uint*", "unsigned int*", true}, {"int", nullptr, false},
    {"int", nullptr, false},   {"int", nullptr, false},         {"int", nullptr, false},
};
const char *const argument_names[6] = {"polygons", "frame_buffer", "polygon_count",
                                       "WIDTH",    "HEIGHT",       "SHOW_Z_BUFFER"};

std::string build_log(cl_program program, cl_device_id device)
{
    size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, &log[0], nullptr);
    log.resize(log.find_last_not_of(std::string(" \t\r\n\0", 5)) + 1);
    return log;
}

std::string program_kernel_names(cl_program program)
{
    size_t size = 0;
    if (clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size) != CL_SUCCESS ||
        size <= 1) {
        return "none";
    }
    std::string names(size, '\0');
    clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, size, &names[0], nullptr);
    names.resize(size - 1);
    return names;
}

std::string argument_type(cl_kernel kernel, cl_uint index)
{
    char type[128] = {};
    if (clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_TYPE_NAME, sizeof type - 1, type,
                           nullptr) != CL_SUCCESS) {
        return "";
    }
    return type;
}

// Empty when argument `index` has the type the library binds there.
std::string argument_problem(cl_kernel kernel, cl_uint index)
{
    const expected_argument &expected = expected_arguments[index];
    cl_kernel_arg_address_qualifier address = 0;
    std::string type = argument_type(kernel, index);
    if (type.empty() ||
        clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof address,
                           &address, nullptr) != CL_SUCCESS) {
        return ""; // the runtime keeps no argument information: binding tells
    }
    bool type_matches = type == expected.type ||
                        (expected.alternative_type != nullptr && type == expected.alternative_type);
    bool global = address == CL_KERNEL_ARG_ADDRESS_GLOBAL;
    if (type_matches && global == expected.global_pointer) {
        return "";
    }
    return "argument " + std::to_string(index) + " is " + (global ? "__global " : "") + type +
           ", where the library binds " + (expected.global_pointer ? "__global " : "") +
           expected.type + " " + argument_names[index];
}

// Empty when the six arguments take what the library binds: two buffers,
// then four ints.
std::string binding_problem(cl_context context, cl_kernel kernel)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &status);
    if (status != CL_SUCCESS) {
        return "";
    }
    int value = 0;
    std::string problem;
    for (cl_uint index = 0; index < 6 && problem.empty(); index++) {
        status = index < 2 ? clSetKernelArg(kernel, index, sizeof buffer, &buffer)
                           : clSetKernelArg(kernel, index, sizeof value, &value);
        if (status != CL_SUCCESS) {
            problem = "argument " + std::to_string(index) + " does not take what the library " +
                      "binds there (" + argument_names[index] + "; OpenCL status " +
                      std::to_string(status) + ")";
        }
    }
    clReleaseMemObject(buffer);
    return problem;
}

std::string kernel_problem(cl_context context, cl_program program)
{
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "raster_kernel", &status);
    if (status != CL_SUCCESS) {
        return "it defines no kernel named raster_kernel (its kernels: " +
               program_kernel_names(program) + ")";
    }
    cl_uint arguments = 0;
    clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof arguments, &arguments, nullptr);
    std::string problem;
    if (arguments != 6) {
        problem = "raster_kernel takes " + std::to_string(arguments) + " argument" +
                  (arguments == 1 ? "" : "s") + ", where the library binds 6";
    }
    for (cl_uint index = 0; index < 6 && problem.empty(); index++) {
        problem = argument_problem(kernel, index);
    }
    if (problem.empty()) {
        problem = binding_problem(context, kernel);
    }
    clReleaseKernel(kernel);
    return problem;
}

// Standard error pointed at /dev/null while a runtime's compiler runs:
// PoCL's writes its messages there as it goes ("1 error generated."), ahead
// of the program's own explanation, which shows them from the build log.
// Returns what to put back, or -1 where nothing was changed.
int silence_standard_error()
{
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (saved >= 0) {
            close(saved);
        }
        if (null >= 0) {
            close(null);
        }
        return -1;
    }
    close(null);
    return saved;
}

void restore_standard_error(int saved)
{
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

} // namespace

std::string kernel_file_problem(cl_device_id device, const char *text)
{
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (status != CL_SUCCESS) {
        return ""; // the library's own checks say what is wrong with the device
    }
    std::string problem;
    cl_program program = clCreateProgramWithSource(context, 1, &text, nullptr, &status);
    if (status == CL_SUCCESS) {
        // The argument information costs nothing to the build; the library
        // builds with no options.
        int saved = silence_standard_error();
        status = clBuildProgram(program, 1, &device, "-cl-kernel-arg-info", nullptr, nullptr);
        restore_standard_error(saved);
        if (status != CL_SUCCESS) {
            std::string log = build_log(program, device);
            problem = "it does not build (OpenCL status " + std::to_string(status) + ")" +
                      (log.empty() ? "" : "; the compiler's log:\n" + log);
        } else {
            problem = kernel_problem(context, program);
        }
        clReleaseProgram(program);
    }
    clReleaseContext(context);
    return problem;
}
