// The program decides whether the CPU kernel fits a device from a figure of
// its own, without building the kernel first. That figure must be what the
// built kernel really takes, or a device with too little local memory would
// be handed a kernel that cannot run there.
//
// Usage: cpu_kernel_local_memory_test CPU_KERNEL_FILE

#include "host_support.h"
#include "kernel_runner.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s CPU_KERNEL_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        printf("FAIL cannot read %s\n", argv[1]);
        return 1;
    }
    cl_device_id device = runner_find_device(true);
    kernel_runner runner{};
    std::string error;
    if (device == nullptr || !runner_open(runner, device, text.str().c_str(), error)) {
        printf("FAIL the CPU kernel does not build: %s\n",
               device == nullptr ? "no OpenCL device" : error.c_str());
        return 1;
    }
    cl_ulong built = 0;
    cl_int status = clGetKernelWorkGroupInfo(runner.kernel, device, CL_KERNEL_LOCAL_MEM_SIZE,
                                             sizeof built, &built, nullptr);
    runner_close(runner);
    if (status != CL_SUCCESS) {
        printf("FAIL CL_KERNEL_LOCAL_MEM_SIZE cannot be read: status %d\n", status);
        return 1;
    }
    bool same = built == cpu_kernel_local_bytes;
    printf("%s the program's figure is %lu bytes, the built kernel takes %llu\n",
           same ? "ok  " : "FAIL", cpu_kernel_local_bytes, static_cast<unsigned long long>(built));
    printf("%d passed, %d failed\n", same ? 1 : 0, same ? 0 : 1);
    return same ? 0 : 1;
}
