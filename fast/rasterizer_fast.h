// Companion of the rasterizer library (librasterizer_fast): one call before
// render() makes render() draw on the device a host would want, a CPU
// OpenCL device where there is no GPU, and with the fastest kernel that
// draws the library's own frames there.
//
//     #include <rasterizer_fast.h>
//     fprintf(stderr, "%s\n", rasterizer_use_fast_kernel());
//     render();
//
// What it changes, and for whom: render()'s OpenCL calls alone. The
// library's calls to clGetPlatformIDs, clGetDeviceIDs,
// clEnqueueNDRangeKernel, clEnqueueFillBuffer and clReleaseContext are
// routed through this library, which puts the chosen platform and device
// first in their answers (a CPU device answering the library's request for
// a GPU), gives the library's two-dimensional launch the work-group shape
// the chosen kernel was built for, and on a CPU device fills the frame
// buffer on every core (the same pixels, status and ERROR line). Every other
// OpenCL call in the process, the host's own from any thread included,
// reaches the OpenCL loader unchanged, however the two libraries were
// loaded and in whatever order. Besides, kernel_source is pointed at the
// chosen kernel's text. It prints nothing, never ends the process, and may
// be called again; each call chooses afresh.
//
// Calls from several threads at once take turns, each whole (the choice,
// the routing, the SIGINT and SIGTERM handlers it puts back as they were);
// each text returned is the calling thread's own. Once loaded, this library
// stays loaded for the life of the process, dlclose() or not, as render()
// goes on calling through it. Only the copy of librasterizer this library
// was linked against (the one its loader finds by SONAME, in its own
// link-map namespace) is routed; where the choice sees another loaded, it
// says so (rasterizer_fast_choice's other_copies).
#ifndef RASTERIZER_FAST_H
#define RASTERIZER_FAST_H

#ifdef __cplusplus
extern "C" {
#endif

// What rasterizer_use_fast_kernel_with may be told; all zero (or null) is
// what rasterizer_use_fast_kernel does.
struct rasterizer_fast_options {
    int gpu_only;         // non-zero: never a CPU device in place of a GPU
    int library_kernel;   // non-zero: keep the library's own kernel
    int skip_check;       // non-zero: choose without drawing the start-up check's
                          // scenes, for a host that holds the frames to a
                          // reference of its own
    const char *platform; // null, or part of the platform's name (any case)
    const char *device;   // null, or part of the device's name (any case)
};

// The first run on a device compiles the chosen fast kernel for it, which
// takes seconds (on PoCL, 4 to 6); later runs find it in the OpenCL
// runtime's cache. Called before rasterizer_use_fast_kernel_with with the
// same options, this returns a line for the host to show first where the
// call will compile a fast kernel this user has not had compiled on that
// device before ("compiling the CPU kernel for pthread-haswell-AMD EPYC
// (done once per device and kernel version; this first run takes a few
// seconds)"), and null where it will not. It chooses nothing. The text
// lives until this thread's next call of it.
const char *rasterizer_fast_compile_note(const struct rasterizer_fast_options *options);

// Chooses the device and the kernel, as above, and returns one line for the
// host to log: the kernel and the device, and why where the kernel is not
// the device's usual fast one ("the CPU kernel on pthread-haswell-AMD EPYC
// (a CPU device, as no OpenCL GPU was found)"). kernel_source is pointed at
// the chosen text, or left alone: where the host pointed it elsewhere
// already, where the fast kernel fails the check (a driver's compiler that
// treats it otherwise), and where there is no device. The text lives until
// this thread's next call of either.
const char *rasterizer_use_fast_kernel(void);
const char *rasterizer_use_fast_kernel_with(const struct rasterizer_fast_options *options);

// rasterizer_fast_choice's status.
enum {
    RASTERIZER_FAST_OK = 0,          // a device was found; render() will use it
    RASTERIZER_FAST_NO_PLATFORM = 1, // the OpenCL loader lists no platform
    RASTERIZER_FAST_NO_DEVICE = 2,   // no platform offers a device that may draw
    RASTERIZER_FAST_NO_MATCH = 3,    // no device matches the names asked for
    RASTERIZER_FAST_NOT_ROUTED = 4,  // the library's calls cannot be routed
                                     // through this library (its links to
                                     // the OpenCL loader are not found, not
                                     // bound yet, cannot be written or are
                                     // not read on this processor: `why`
                                     // says which), and the GPU the library
                                     // takes by itself is missing (or not the
                                     // one asked for); nothing was changed
    RASTERIZER_FAST_NOT_CHOSEN = 5,  // no call has chosen yet
    RASTERIZER_FAST_LINKED_LATE = RASTERIZER_FAST_NOT_ROUTED // its former name
};

// rasterizer_fast_choice's kernel_id: the text kernel_source points at.
enum {
    RASTERIZER_FAST_KERNEL_LIBRARY = 0, // the library's own
    RASTERIZER_FAST_KERNEL_CPU = 1,     // the CPU kernel
    RASTERIZER_FAST_KERNEL_GPU = 2,     // the GPU kernel
    RASTERIZER_FAST_KERNEL_HOST = 3     // one the host pointed it at itself
};

// The last call's choice (from any thread; a call under way in another is
// waited for) in parts, for a host that says more than one line; the
// calling thread's copy, which with its texts lives until this thread's
// next call of it.
struct rasterizer_fast_choice {
    int status;           // RASTERIZER_FAST_*
    const char *kernel;   // "the CPU kernel", "the GPU kernel", "the library's kernel"
                          // or "the host's kernel"
    const char *platform; // the platform render() will use, "" when none
    const char *device;   // the device render() will use, "" when none
    int cpu_for_gpu;      // non-zero: a CPU device answers the library's request
                          // for a GPU
    const char *why;      // why the kernel is not the device's usual fast one
                          // (or why there is no device); "" otherwise
    // The same as data, for a host that acts on the choice rather than
    // shows it:
    int kernel_id;        // RASTERIZER_FAST_KERNEL_*
    int platform_index;   // the platform's place in the list clGetPlatformIDs
                          // gives the host; -1 when none
    int device_index;     // the device's place in that platform's list of
                          // CL_DEVICE_TYPE_ALL devices; -1 when none
    const char *closest;  // where no device was chosen, what came closest (a
                          // CPU device left out by gpu_only, a platform named
                          // that offers no device), which `why` ends with;
                          // "" otherwise
    const char *other_copies; // where another copy of librasterizer is loaded
                          // (by another path, or in another link-map
                          // namespace) that the call did not route, whose
                          // render() therefore draws as without this library:
                          // which copies, and the one routed; the returned
                          // line ends with it. "" otherwise
};
const struct rasterizer_fast_choice *rasterizer_fast_last_choice(void);

#ifdef __cplusplus
}
#endif

#endif
