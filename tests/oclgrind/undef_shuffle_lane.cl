// The smallest kernel found that crashes Oclgrind 21.10 under
// --uninitialized. The compiler turns pair.x + pair.y into a vector add of
// the pair and a shuffle of it, <1, undef>, whose second lane nobody reads.
// Oclgrind's uninitialized-value plugin takes that undef lane (mask value
// -1) for a real one and copies its shadow from before the start of the
// vector's shadow buffer, and dies. Nothing in the kernel is read before it
// is set. Any kernel whose code gets such a shuffle trips it: the library's
// kernel does (its vload8 and swizzles), the baseline does not.
//
// With the raster kernel's arguments, so that the kernel runner can run it:
// on a scene of no polygons (one record of zeros) it draws the background.
__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,
                            int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)
{
    float2 pair = vload2(0, polygons);
    frame_buffer[get_global_id(1) * WIDTH + get_global_id(0)] =
        0x22222222u + (uint)(pair.x + pair.y);
}
