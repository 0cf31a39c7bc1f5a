// What the project's own hosts of the library need besides render() and
// librasterizer_fast: loading a kernel file into kernel_source, ending a run
// after a while, and reading the resident memory. Shared by the rasterizer
// program, the soak command and the tests' hosts.
#ifndef HOST_SUPPORT_H
#define HOST_SUPPORT_H

#include <string>

// Points kernel_source at the text of the file at path, kept for the life of
// the process, with each `#include "NAME"` in it written in place (NAME
// relative to the file that includes it, as a compiler given the file
// itself would find it; the library builds a text with no options, where a
// runtime compiles a copy of it elsewhere), and line markers, so that a
// compiler's message names the file and line on disk. An unreadable file
// (missing, a directory, a read error, included or named) is reported on
// standard error as "<program>: cannot read kernel file ..." and ends the
// process with exit status 2.
void load_kernel_file(const char *program, const char *path);

// Waits until `seconds` have passed and SDL's video is up, then posts one
// SDL_QUIT, as a user closing the window would; the frame under way still
// finishes. Meant for a thread beside render(). Returns whether SDL took the
// event.
bool post_quit_when_video_is_up(double seconds);

// The process's resident memory (VmRSS) in kB, or -1 when
// /proc/self/status cannot be read.
long resident_kb();

#endif
