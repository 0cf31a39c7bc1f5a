// The library's own links to five OpenCL entry points, and nobody else's.
// librasterizer calls clGetPlatformIDs, clGetDeviceIDs,
// clEnqueueNDRangeKernel, clEnqueueFillBuffer and clReleaseContext through
// slots of its global offset table that the dynamic loader filled when it
// was loaded; this library writes its own functions into those five slots,
// and they forward to what the slots held: the first three with the
// CPU-device layer's answers (cpu_device_layer.h), the fill spread over a
// CPU device's cores (parallel_fill.h), and the context's release after
// the fill's own kernel on it. Every other caller in the process, the host
// and this library included, still reaches the OpenCL loader directly,
// however either library was loaded (linked, dlopen()ed with RTLD_LOCAL or
// RTLD_GLOBAL, by ctypes) and in whichever order.
#ifndef LIBRARY_LINKS_H
#define LIBRARY_LINKS_H

#include <string>

// Routes the library's calls through the layer's answers, once; later calls
// return the first call's result. Empty on success; otherwise why not, and
// then nothing was changed: the library's links are not found, are not
// bound yet (a library loaded with lazy binding), or cannot be written.
std::string route_library_calls();

// Where the library's calls are routed and another copy of the library is
// loaded too (by another path with the same SONAME, or in another link-map
// namespace), whose calls are not: which copy is routed and which are not.
// Empty otherwise. A copy loaded later is not seen.
std::string unrouted_copies();

#endif
