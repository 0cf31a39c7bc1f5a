// Which kernels this user has had compiled on which device: the OpenCL
// runtime keeps a compiled kernel in a cache of its own (PoCL's
// ~/.cache/pocl), but cannot be asked whether it holds one. A first compile
// takes seconds, so a host wants to say so before it starts, and only then.
//
// A record is an empty file named for a hash of the kernel's text, the
// platform's and device's names and versions, the driver's version and the
// runtime's cache settings, in $XDG_CACHE_HOME/rasterizer/compiled (or
// ~/.cache/...). It is written once the kernel has been built and run on
// the device; a runtime's cache emptied by hand leaves it behind, and then
// a compile goes unannounced.
#ifndef COMPILE_RECORD_H
#define COMPILE_RECORD_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

// Whether the kernel text has been recorded as compiled on the device.
bool compile_recorded(cl_device_id device, const char *kernel_text);

// Records it; false where the record cannot be written (no home, a
// read-only cache directory), which only means a later note too many.
bool record_compile(cl_device_id device, const char *kernel_text);

#endif
