// Public interface of the rasterizer library.
//
// A host process loads the library and calls render(), which opens an
// 800 x 800 window, draws a new scene of random triangles on the OpenCL GPU
// every frame, prints the frame rate of each frame and returns once the
// window is closed.
#ifndef RASTERIZER_H
#define RASTERIZER_H

#ifdef __cplusplus
extern "C" {
#endif

// Runs set-up, the frame loop until SDL reports a quit event, and teardown.
// Must not be called again while it runs. What a host should know:
// - It prints on standard output with printf: the device memory asked for,
//   then each frame's "<rate> fps" and "20000 polygons" lines, and any
//   error's line.
// - It may end the process: a failed OpenCL call prints the ERROR line of
//   erchk_func and calls exit(1), and a display that cannot be set up (no
//   window can be opened) prints why and calls exit(1). Nothing is
//   returned to the host then, and no object is released first.
// - It calls SDL_Init(SDL_INIT_VIDEO) and, before it returns, SDL_Quit(),
//   which shuts down every SDL subsystem of the process, the host's own
//   included: a host that uses SDL itself initialises it again afterwards.
// - It seeds rand() with the time in seconds.
void render(void);

// Returns at once when status is 0 (CL_SUCCESS); otherwise prints
// "ERROR :O   <status>, line <line> at file <file>" and ends the process
// with exit status 1.
void erchk_func(int status, int line, const char *file);

extern const int WIDTH;         // frame width in pixels (800)
extern const int HEIGHT;        // frame height in pixels (800)
extern const int SHOW_Z_BUFFER; // 0: colour view, otherwise depth view

// OpenCL C text that render() builds; read when the program is created, so a
// host may point it at its own kernel text before calling render().
extern const char *kernel_source;

#ifdef __cplusplus
}
#endif

#endif
