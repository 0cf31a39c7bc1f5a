// What the CPU-device layer's OpenCL entry points do. The preloaded layer
// (librasterizer_cpu_layer.so) fixes these at load; librasterizer_fast sets
// them when its host asks for a device, and leaves them off until then.
#ifndef LAYER_SETTINGS_H
#define LAYER_SETTINGS_H

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstddef>

struct layer_settings {
    // A query for GPU devices on a platform that has none is answered with
    // its CPU devices.
    bool cpu_for_gpu;
    // A two-dimensional launch that leaves the work-group shape to the
    // runtime gets square groups of this side where they fit
    // (work_group_shape.h); 0 leaves it to the runtime.
    size_t group_side;
    // Listed first by clGetPlatformIDs; null keeps the loader's order.
    cl_platform_id first_platform;
    // Listed first on first_platform by a device query whose answer holds
    // it, and by every query for GPU devices there, whatever its own type:
    // the device a caller that takes "the first GPU of the first platform"
    // gets. Null keeps the runtime's answers.
    cl_device_id first_device;
};

// The settings the entry points follow. Each library that links them
// defines it with its own starting values.
extern layer_settings current_layer_settings;

// PoCL runs a work-group on one worker thread and keeps, for every
// work-item, the values that live across a barrier on that thread's stack.
// The workers take the process's default stack size, so this raises that
// (to 32 MB, address space only: pages are used as they are touched) for
// the threads started after it, as a margin for the largest work-groups.
void enlarge_default_thread_stack();

#endif
