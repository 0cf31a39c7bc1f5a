// Small kernels whose warp counts follow by hand from the SIMT model's rule,
// with the library's six arguments so that the same host runs them. Work-
// item i reads its parameter t from polygons[i] (i the linear global id);
// SHOW_Z_BUFFER picks the case. In every case a warp must issue exactly what
// one lane issues when its t combines those of the warp's lanes: the branch
// taken if any lane takes it, each loop run as often as the busiest lane
// runs it in that iteration of the loops around it, each call made in every
// iteration in which any lane makes it. The same holds for the scalarized
// counts, where a four-wide arithmetic operation weighs four.

#define CASE_BRANCH 0  // a branch on bit 0 of t
#define CASE_LOOP 1    // a loop of t iterations
#define CASE_NESTED 2  // three iterations, the k-th runs an inner loop (t >> 2k) & 3 times
#define CASE_CALL 3    // four iterations, the k-th calls a function when bit k of t is set
#define CASE_BARRIER 4 // t iterations (t the same for all), two barriers each
#define CASE_MEMORY 5  // loads of consecutive, strided and uniform addresses
#define CASE_VECTOR 6  // a loop of t iterations of four-wide arithmetic

// A multiply and an add stay two instructions.
#pragma OPENCL FP_CONTRACT OFF

// Kept out of line, so that the call and its body are instructions of their own.
__attribute__((noinline)) uint scramble(uint v)
{
    v ^= v >> 13;
    v *= 0x5BD1E995u;
    return v ^ (v >> 15);
}

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    __local uint shared[256];
    int id = get_global_id(1) * get_global_size(0) + get_global_id(0);
    int lane = get_local_id(1) * get_local_size(0) + get_local_id(0);
    int lanes = get_local_size(0) * get_local_size(1);
    int t = (int)polygons[id];
    uint v = (uint)id;

    if (SHOW_Z_BUFFER == CASE_BRANCH) {
        if (t & 1) {
            v = scramble(v * 3u + 7u);
        }
    } else if (SHOW_Z_BUFFER == CASE_LOOP) {
#pragma unroll 1
        for (int k = 0; k < t; k++) {
            v = v * 3u + (uint)k;
        }
    } else if (SHOW_Z_BUFFER == CASE_NESTED) {
#pragma unroll 1
        for (int k = 0; k < 3; k++) {
            int trips = (t >> (2 * k)) & 3;
#pragma unroll 1
            for (int j = 0; j < trips; j++) {
                v = v * 5u + (uint)j;
            }
        }
    } else if (SHOW_Z_BUFFER == CASE_CALL) {
#pragma unroll 1
        for (int k = 0; k < 4; k++) {
            if ((t >> k) & 1) {
                v = scramble(v + (uint)k);
            }
        }
    } else if (SHOW_Z_BUFFER == CASE_BARRIER) {
#pragma unroll 1
        for (int k = 0; k < t; k++) {
            shared[lane] = v;
            barrier(CLK_LOCAL_MEM_FENCE);
            v += shared[(lane + 1) % lanes];
            barrier(CLK_LOCAL_MEM_FENCE);
        }
    } else if (SHOW_Z_BUFFER == CASE_VECTOR) {
        float4 a = (float4)(id, id + 1, id + 2, id + 3);
#pragma unroll 1
        for (int k = 0; k < t; k++) {
            a = a * 1.5f + 0.25f;
        }
        v = as_uint(a.x + a.y + a.z + a.w);
    } else if (SHOW_Z_BUFFER == CASE_MEMORY) {
        // 32 bytes apart: four lanes to a 128-byte segment.
        v += as_uint(polygons[lane * 8]) + as_uint(polygons[0]);
    }
    frame_buffer[id] = v;
}
