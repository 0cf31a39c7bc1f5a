// What a host program of the library needs besides render(): loading a
// kernel file into kernel_source, and running on a CPU OpenCL device through
// the CPU-device layer when there is no GPU. Shared by the rasterizer
// program and the soak command.
#ifndef HOST_SUPPORT_H
#define HOST_SUPPORT_H

#include <string>

// Points kernel_source at the text of the file at path, kept for the life of
// the process. An unreadable file (missing, a directory, a read error) is
// reported on standard error as "<program>: cannot read kernel file ..." and
// ends the process with exit status 2.
void load_kernel_file(const char *program, const char *path);

// The library insists on a GPU. Where no OpenCL platform offers one but a
// CPU device exists, this runs the program again (same arguments) with the
// CPU-device layer preloaded in front of whatever was preloaded already, and
// says so in one line on standard error. Returns when there is a GPU, no
// device at all, or the program already runs with the layer. Any SIGINT or
// SIGTERM handler the OpenCL runtime installs while being asked is undone.
void run_on_cpu_if_no_gpu(const char *program, char **argv);

// Whether the device render() will use is a CPU and not also a GPU, as it
// is through the CPU-device layer.
bool render_device_is_cpu();

// Whether the device render() will use claims to be a GPU (Oclgrind's
// simulator claims every type).
bool render_device_is_gpu();

// The local memory that the CPU and GPU kernels' __local arrays take; a
// test holds each to the built kernel's own figure.
const unsigned long cpu_kernel_local_bytes = 32164;
const unsigned long gpu_kernel_local_bytes = 15120;

// Before a kernel other than the library's own draws: runs `kernel` and the
// library's kernel (kernel_source as the library set it, whatever a host has
// pointed it at since) on a few small fixed scenes (quick_scenes()) on the
// device render() will use, and compares their frames bit for bit. A
// driver's compiler may treat a fast kernel otherwise than the ones it was
// checked on, and the frames would then be wrong without a word. Returns
// true when every frame matches, printing nothing. Otherwise, and when the
// check cannot run (a text that does not build, an OpenCL error), says so
// in one line on standard error, naming kernel_name ("the CPU kernel"), the
// scene and the first differing pixel, ending "drawing with the library's
// kernel", and returns false: the caller leaves kernel_source alone.
// Releases every OpenCL object it makes; all of them come before render(),
// which is how the test interposer tells them from the library's.
bool kernel_matches_library(const char *program, const char *kernel_name, const char *kernel);

// On a CPU device the library's per-pixel kernel is slow; the CPU kernel
// draws the same frames much faster but needs local memory. Where the device
// render() will use has enough and, with check_first, the CPU kernel draws
// the library's frames there (kernel_matches_library), points kernel_source
// at cpu_kernel (a text that lives as long as the process). Says on
// standard error, in one line, which kernel draws, and why when it is not
// the CPU kernel.
void use_cpu_kernel(const char *program, const char *cpu_kernel, bool check_first);

// The same on a GPU for the GPU kernel: the library's kernel walks every
// polygon for every pixel, the GPU kernel rules most of them out once per
// work-group. Its local memory fits what every GPU has; the check that it
// draws the library's frames there is what guards a driver's compiler.
void use_gpu_kernel(const char *program, const char *gpu_kernel, bool check_first);

// The running program's own file.
std::string executable_path();

// Waits until `seconds` have passed and SDL's video is up, then posts one
// SDL_QUIT, as a user closing the window would; the frame under way still
// finishes. Meant for a thread beside render(). Returns whether SDL took the
// event.
bool post_quit_when_video_is_up(double seconds);

// The process's resident memory (VmRSS) in kB, or -1 when
// /proc/self/status cannot be read.
long resident_kb();

#endif
