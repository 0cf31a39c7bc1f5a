// The library's fill of its frame buffer, spread over a CPU device's cores.
// A CPU runtime fills a buffer on one of its threads (PoCL: one worker),
// which for the library's 2,560,000 bytes costs a frame 0.3 to 3 ms, most
// of it pulling the frame's lines from the caches of the cores whose
// kernel wrote them last; a kernel that writes the pattern runs on every
// core. Only the library's own call comes here (library_links.h).
#ifndef PARALLEL_FILL_H
#define PARALLEL_FILL_H

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

// clEnqueueFillBuffer, given the entry point behind it (`runtime_fill`).
// On a CPU device, for an in-order queue, a 4-byte pattern, an offset that
// is a multiple of 16, at least 64 KB of a buffer that kernels may write,
// and no events: the runtime fills the last bytes (up to 1 KB and 4) first,
// and its status is the call's, so that whatever it refuses (the queue, the
// buffer, the pattern, a fault) reaches the caller as before; then a
// kernel writes the rest, queued behind it. Where that kernel cannot be
// built or launched, the runtime fills the rest too. Any other call goes
// to the runtime unchanged.
cl_int parallel_fill_buffer(decltype(&clEnqueueFillBuffer) runtime_fill, cl_command_queue queue,
                            cl_mem buffer, const void *pattern, size_t pattern_size,
                            size_t offset, size_t size, cl_uint event_count,
                            const cl_event *wait_list, cl_event *event);

// Releases what the fill keeps on the context (its program and kernel,
// which hold the context), for a caller that is about to release it.
void release_parallel_fill(cl_context context);

#endif
