// OpenGL drawing the benchmark's scene on Mesa's llvmpipe, offscreen: what a
// CPU-only user would reach for instead of the OpenCL kernel. Same polygon
// records, same colour ramp, greatest depth wins; frames are close to the
// kernel's but not bit-identical (GL's own coverage rules at the edges).
//
// One context per process, made current on the calling thread; the functions
// below must all be called from that thread.
#ifndef GL_SCENE_H
#define GL_SCENE_H

#include <cstdint>
#include <string>

// Creates an offscreen llvmpipe context through EGL (no display needed) and
// a width x height frame of 8-bit colour and 32-bit float depth. Returns
// false with the reason in `error`, also when the renderer is not llvmpipe.
// A context still open from an earlier call is closed first.
bool gl_scene_open(int width, int height, std::string &error);

// GL_RENDERER of the open context, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
std::string gl_scene_renderer();

// Draws polygon_count records of nine floats (x0 y0 z0 x1 y1 z1 x2 y2 z2; x
// right, y down, z from 1 to 800) over the background 0x22222222, each
// polygon coloured as the kernel colours it, and reads the frame back into
// `pixels` (width x height words) as 0xAARRGGBB, rows top to bottom.
// `draw_seconds` gets the time of upload, clear, draw and glFinish;
// `read_back_seconds` (may be null) the read-back's. Returns false when GL
// reports an error.
bool gl_scene_draw(const float *polygons, int polygon_count, uint32_t *pixels,
                   double *draw_seconds, double *read_back_seconds = nullptr);

// Releases everything gl_scene_open made; safe to call when it failed.
void gl_scene_close();

#endif
