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
    return (0.0f < lambda && lambda < 1.0f) && (0.0f < gamma && gamma < 1.0f);
}

// The depth of the triangle's plane at pixel (id_x, id_y), made
// non-negative: barycentric weights of the pixel, then their blend of the
// vertex depths.
float plane_depth(float x0, float y0, float z0, float x1, float y1, float z1,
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
int crossing_count(float x0, float y0, float x1, float y1, float x2, float y2,
                   int id_x, int id_y)
{
    return is_intersecting(id_x, id_y, 10000, 100000, x0, y0, x1, y1) +
           is_intersecting(id_x, id_y, 10000, 100000, x1, y1, x2, y2) +
           is_intersecting(id_x, id_y, 10000, 100000, x2, y2, x0, y0);
}

// The box test without fmin/fmax: fmin(x0, fmin(x1, x2)) <= px holds exactly
// when some non-NaN xi <= px, and a NaN xi fails xi <= px, so it is
// (x0 <= px || x1 <= px || x2 <= px); likewise for the largest value. Lanes
// are -1 where the box holds the pixel, 0 elsewhere.
int8 boxes_hold(float8 x0, float8 y0, float8 x1, float8 y1, float8 x2, float8 y2,
                float px, float py)
{
    return ((x0 <= px) | (x1 <= px) | (x2 <= px)) &
           ((x0 >= px) | (x1 >= px) | (x2 >= px)) &
           ((y0 <= py) | (y1 <= py) | (y2 <= py)) &
           ((y0 >= py) | (y1 >= py) | (y2 >= py));
}

int box_holds(float x0, float y0, float x1, float y1, float x2, float y2,
              float px, float py)
{
    return (x0 <= px || x1 <= px || x2 <= px) && (x0 >= px || x1 >= px || x2 >= px) &&
           (y0 <= py || y1 <= py || y2 <= py) && (y0 >= py || y1 >= py || y2 >= py);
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
            // The 72 floats of the eight records in nine loads; value c of
            // record k sits at 9k + c, lane (9k + c) % 8 of load (9k + c) / 8.
            __global const float *p = polygons + first * 9;
            float8 v0 = vload8(0, p);
            float8 v1 = vload8(1, p);
            float8 v2 = vload8(2, p);
            float8 v3 = vload8(3, p);
            float8 v4 = vload8(4, p);
            float8 v5 = vload8(5, p);
            float8 v6 = vload8(6, p);
            float8 v7 = vload8(7, p);
            float8 v8 = vload8(8, p);
            float8 x0 = (float8)(v0.s0, v1.s1, v2.s2, v3.s3, v4.s4, v5.s5, v6.s6, v7.s7);
            float8 y0 = (float8)(v0.s1, v1.s2, v2.s3, v3.s4, v4.s5, v5.s6, v6.s7, v8.s0);
            float8 x1 = (float8)(v0.s3, v1.s4, v2.s5, v3.s6, v4.s7, v6.s0, v7.s1, v8.s2);
            float8 y1 = (float8)(v0.s4, v1.s5, v2.s6, v3.s7, v5.s0, v6.s1, v7.s2, v8.s3);
            float8 x2 = (float8)(v0.s6, v1.s7, v3.s0, v4.s1, v5.s2, v6.s3, v7.s4, v8.s5);
            float8 y2 = (float8)(v0.s7, v2.s0, v3.s1, v4.s2, v5.s3, v6.s4, v7.s5, v8.s6);
            int8 hit = boxes_hold(x0, y0, x1, y1, x2, y2, px, py);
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
