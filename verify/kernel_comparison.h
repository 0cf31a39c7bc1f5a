// Holds one kernel text to another on the same device: both run on the same
// scenes and every frame must match bit for bit. The program's start-up
// check of a fast kernel against the library's own uses it, with
// quick_scenes() (stress_scenes.h).
#ifndef KERNEL_COMPARISON_H
#define KERNEL_COMPARISON_H

#include "frame_compare.h"
#include "kernel_runner.h"
#include "scenes.h"

#include <string>
#include <vector>

struct kernel_comparison {
    // Empty when both texts built and ran on every scene; otherwise what
    // stopped the comparison, naming the text and the step, on one line.
    std::string problem;
    // The first scene whose frames differ, empty when none does.
    std::string scene;
    // There: expected is the reference's pixel, actual the kernel's.
    frame_difference difference;
};

// Runs kernel and reference on every scene on device, as the runner
// launches (the runtime chooses the work-group shape), and stops at the
// first difference or problem. The names ("the CPU kernel") word the
// problem. Every OpenCL object it makes is released before it returns.
kernel_comparison compare_kernels(cl_device_id device, const char *kernel_name,
                                  const char *kernel, const char *reference_name,
                                  const char *reference, const std::vector<scene> &scenes);

#endif
