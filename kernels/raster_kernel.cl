// Raster kernel: one work-item per pixel walks every polygon in index order
// and keeps the covering polygon with the greatest interpolated depth.
//
// A polygon changes the pixel only when (1) its bounding box holds the
// pixel, (2) its depth beats the depth so far and (3) its crossing count is
// odd. The tests are exact, free of side effects and independent of each
// other, so they are taken cheapest first: the box test for eight polygons
// at once, then, for each polygon whose box holds the pixel, the depth, and
// only for a depth that wins, the crossing count. Every value is computed
// with the same operations, operands and order as the rules write them.

// Every device must evaluate a*b+c with two roundings, as written, so that
// frames are bit-identical across devices and with the host reference.
#pragma OPENCL FP_CONTRACT OFF

// Does the segment (a, b)-(c, d) cross the segment (p, q)-(r, s)?
int is_intersecting(float a, float b, float c, float d,
                    float p, float q, float r, float s)
{
    float det = (c - a) * (s - q) - (r - p) * (d - b);
    if (det == 0.0f) {
        return 1; // parallel or collinear segments count as a crossing
    }
    // Solve (a,b) + lambda*((c,d)-(a,b)) = (p,q) + gamma*((r,s)-(p,q)) by Cramer's rule.
    float lambda = ((s - q) * (r - a) + (p - r) * (s - b)) / det;
    float gamma = ((b - d) * (r - a) + (c - a) * (s - b)) / det;
    // Strict bounds: meeting exactly at an end of either segment is no crossing.
    // Bitwise & instead of && evaluates both quotients with no branch; the
    // comparisons have no side effects, so the result is the same.
    return (0.0f < lambda) & (lambda < 1.0f) & (0.0f < gamma) & (gamma < 1.0f);
}

// The depth of the triangle's plane at pixel (id_x, id_y), made
// non-negative: barycentric weights of the pixel, then their blend of the
// vertex depths.
static float plane_depth(float x0, float y0, float z0, float x1, float y1, float z1,
                  float x2, float y2, float z2, int id_x, int id_y)
{
    float denominator = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    float w0 = ((y1 - y2) * (id_x - x2) + (x2 - x1) * (id_y - y2)) / denominator;
    float w1 = ((y2 - y0) * (id_x - x2) + (x0 - x2) * (id_y - y2)) / denominator;
    float w2 = 1.0f - w0 - w1;
    float z = w0 * z0 + w1 * z1 + w2 * z2;
    if (z < 0.0f) {
        z = -z;
    }
    return z;
}

// Crossing parity of a ray-like segment to a far point: odd means inside.
static int crossing_count(float x0, float y0, float x1, float y1, float x2, float y2,
                   int id_x, int id_y)
{
    return is_intersecting(id_x, id_y, 10000, 100000, x0, y0, x1, y1) +
           is_intersecting(id_x, id_y, 10000, 100000, x1, y1, x2, y2) +
           is_intersecting(id_x, id_y, 10000, 100000, x2, y2, x0, y0);
}

// fmin and fmax lane by lane, written with operators: they take the other
// operand where one is a NaN (a != a), as the builtins do. No float8 is
// passed to or returned from a function in this text, since a processor
// without 256-bit registers passes one through memory and the compiler
// warns that this changes the ABI. Operands are free of side effects.
#define LANE_MIN(a, b) ((((b) < (a)) | ((a) != (a))) ? (b) : (a))
#define LANE_MAX(a, b) ((((b) > (a)) | ((a) != (a))) ? (b) : (a))

// The box test of the rules, eight polygons at a time: lane k of *hit is
// -1 when the box of polygon k holds the pixel, 0 otherwise. Vector
// comparisons act lane by lane exactly as their scalar forms do, NaN
// included. The rules compare with the integer id, which converts it to
// float: px and py are those converted ids.
void boxes_hold(const float8 *x0, const float8 *y0, const float8 *x1, const float8 *y1,
                const float8 *x2, const float8 *y2, float px, float py, int8 *hit)
{
    float8 smallest_x = LANE_MIN(*x0, LANE_MIN(*x1, *x2));
    float8 largest_x = LANE_MAX(*x0, LANE_MAX(*x1, *x2));
    float8 smallest_y = LANE_MIN(*y0, LANE_MIN(*y1, *y2));
    float8 largest_y = LANE_MAX(*y0, LANE_MAX(*y1, *y2));
    *hit = (smallest_x <= px) & (px <= largest_x) & (smallest_y <= py) & (py <= largest_y);
}

int box_holds(float x0, float y0, float x1, float y1, float x2, float y2,
              float px, float py)
{
    float smallest_x = fmin(x0, fmin(x1, x2));
    float largest_x = fmax(x0, fmax(x1, x2));
    float smallest_y = fmin(y0, fmin(y1, y2));
    float largest_y = fmax(y0, fmax(y1, y2));
    return smallest_x <= px && px <= largest_x && smallest_y <= py && py <= largest_y;
}

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    int id_x = get_global_id(0);
    int id_y = get_global_id(1);
    // The rules compare a coordinate with the integer id, which converts the
    // id to float; converting once here is the same value.
    float px = id_x;
    float py = id_y;

    float z_pixel = 0.0f;
    uint frame_pixel = 0x22222222;

    // Eight polygons at a time: one vector test of their boxes, then those
    // whose box holds the pixel one by one, in index order.
    for (int first = 0; first < polygon_count; first += 8) {
        uint bits = 0; // bit k: the box of polygon first + k holds the pixel
        if (first + 8 <= polygon_count) {
            // Row k: the first eight values (x0 y0 z0 x1 y1 z1 x2 y2) of
            // record first + k. Transposing the 8x8 block in three steps of
            // pairwise interleaves gives column c, value c of all eight
            // records; z0, z1 and z2 are not needed here.
            __global const float *p = polygons + first * 9;
            // Element by element rather than vload8, whose result is a float8.
#define LOAD8(q) (float8)((q)[0], (q)[1], (q)[2], (q)[3], (q)[4], (q)[5], (q)[6], (q)[7])
            float8 r0 = LOAD8(p);
            float8 r1 = LOAD8(p + 9);
            float8 r2 = LOAD8(p + 18);
            float8 r3 = LOAD8(p + 27);
            float8 r4 = LOAD8(p + 36);
            float8 r5 = LOAD8(p + 45);
            float8 r6 = LOAD8(p + 54);
            float8 r7 = LOAD8(p + 63);
            // Interleave single values of row pairs, within each half.
            float8 a01 = (float8)(r0.s0, r1.s0, r0.s1, r1.s1, r0.s4, r1.s4, r0.s5, r1.s5);
            float8 b01 = (float8)(r0.s2, r1.s2, r0.s3, r1.s3, r0.s6, r1.s6, r0.s7, r1.s7);
            float8 a23 = (float8)(r2.s0, r3.s0, r2.s1, r3.s1, r2.s4, r3.s4, r2.s5, r3.s5);
            float8 b23 = (float8)(r2.s2, r3.s2, r2.s3, r3.s3, r2.s6, r3.s6, r2.s7, r3.s7);
            float8 a45 = (float8)(r4.s0, r5.s0, r4.s1, r5.s1, r4.s4, r5.s4, r4.s5, r5.s5);
            float8 b45 = (float8)(r4.s2, r5.s2, r4.s3, r5.s3, r4.s6, r5.s6, r4.s7, r5.s7);
            float8 a67 = (float8)(r6.s0, r7.s0, r6.s1, r7.s1, r6.s4, r7.s4, r6.s5, r7.s5);
            float8 b67 = (float8)(r6.s2, r7.s2, r6.s3, r7.s3, r6.s6, r7.s6, r6.s7, r7.s7);
            // Interleave pairs: lanes 0-3 hold value c, lanes 4-7 value c + 4,
            // of records 0-3 (c*) and 4-7 (d*).
            float8 c04 = (float8)(a01.s01, a23.s01, a01.s45, a23.s45);
            float8 c15 = (float8)(a01.s23, a23.s23, a01.s67, a23.s67);
            float8 c26 = (float8)(b01.s01, b23.s01, b01.s45, b23.s45);
            float8 c37 = (float8)(b01.s23, b23.s23, b01.s67, b23.s67);
            float8 d04 = (float8)(a45.s01, a67.s01, a45.s45, a67.s45);
            float8 d15 = (float8)(a45.s23, a67.s23, a45.s67, a67.s67);
            float8 d26 = (float8)(b45.s01, b67.s01, b45.s45, b67.s45);
            float8 d37 = (float8)(b45.s23, b67.s23, b45.s67, b67.s67);
            // Join the halves of records 0-3 and 4-7.
            float8 x0 = (float8)(c04.lo, d04.lo);
            float8 y0 = (float8)(c15.lo, d15.lo);
            float8 x1 = (float8)(c37.lo, d37.lo);
            float8 y1 = (float8)(c04.hi, d04.hi);
            float8 x2 = (float8)(c26.hi, d26.hi);
            float8 y2 = (float8)(c37.hi, d37.hi);
            int8 hit;
            boxes_hold(&x0, &y0, &x1, &y1, &x2, &y2, px, py, &hit);
            int8 lane_bits = hit & (int8)(1, 2, 4, 8, 16, 32, 64, 128);
            int4 folded4 = lane_bits.lo | lane_bits.hi;
            int2 folded2 = folded4.lo | folded4.hi;
            bits = (uint)(folded2.x | folded2.y);
        } else {
            // The last polygon_count % 8 records, one at a time.
            for (int k = 0; first + k < polygon_count; k++) {
                __global const float *p = polygons + (first + k) * 9;
                if (box_holds(p[0], p[1], p[3], p[4], p[6], p[7], px, py)) {
                    bits |= 1u << k;
                }
            }
        }

        while (bits != 0) {
            uint lowest = bits & (0u - bits);
            bits ^= lowest;
            int polygon = first + (31 - (int)clz(lowest)); // lowest set bit first
            int base = polygon * 9;
            float x0 = polygons[base + 0];
            float y0 = polygons[base + 1];
            float z0 = polygons[base + 2];
            float x1 = polygons[base + 3];
            float y1 = polygons[base + 4];
            float z1 = polygons[base + 5];
            float x2 = polygons[base + 6];
            float y2 = polygons[base + 7];
            float z2 = polygons[base + 8];

            // Strictly greater: on equal depth the earlier polygon keeps the
            // pixel; a NaN depth never passes. Only a depth that wins needs
            // the crossing count.
            float z = plane_depth(x0, y0, z0, x1, y1, z1, x2, y2, z2, id_x, id_y);
            if (z > z_pixel && crossing_count(x0, y0, x1, y1, x2, y2, id_x, id_y) % 2 != 0) {
                z_pixel = z;
                // Colour ramp over the index, truncating division first.
                frame_pixel = (0xFFFFFFFFu / (uint)polygon_count) * (uint)(polygon + 1);
            }
        }
    }

    if (SHOW_Z_BUFFER == 0) {
        frame_buffer[id_y * WIDTH + id_x] = frame_pixel;
    } else {
        float norm_z = clamp(z_pixel, 0.0f, 800.0f) / 800.0f;
        uint intensity = (uchar)(norm_z * 255.0f); // truncation toward zero
        frame_buffer[id_y * WIDTH + id_x] =
            0xFF000000u | intensity << 16 | intensity << 8 | intensity;
    }
}
