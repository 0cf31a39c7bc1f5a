// Raster kernel: one work-item per pixel walks every polygon in index order
// and keeps the covering polygon with the greatest interpolated depth.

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

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    int id_x = get_global_id(0);
    int id_y = get_global_id(1);

    float z_pixel = 0.0f;
    uint frame_pixel = 0x22222222;

    for (int polygon = 0; polygon < polygon_count; polygon++) {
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

        float smallest_x = fmin(x0, fmin(x1, x2));
        float largest_x = fmax(x0, fmax(x1, x2));
        float smallest_y = fmin(y0, fmin(y1, y2));
        float largest_y = fmax(y0, fmax(y1, y2));
        if (!(smallest_x <= id_x && id_x <= largest_x &&
              smallest_y <= id_y && id_y <= largest_y)) {
            continue;
        }

        // Crossing parity of a ray-like segment to a far point: odd means inside.
        int intersections =
            is_intersecting(id_x, id_y, 10000, 100000, x0, y0, x1, y1) +
            is_intersecting(id_x, id_y, 10000, 100000, x1, y1, x2, y2) +
            is_intersecting(id_x, id_y, 10000, 100000, x2, y2, x0, y0);
        if (intersections % 2 == 0) {
            continue;
        }

        // Barycentric weights of the pixel; depth lies on the triangle's plane.
        float denominator = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
        float w0 = ((y1 - y2) * (id_x - x2) + (x2 - x1) * (id_y - y2)) / denominator;
        float w1 = ((y2 - y0) * (id_x - x2) + (x0 - x2) * (id_y - y2)) / denominator;
        float w2 = 1.0f - w0 - w1;
        float z = w0 * z0 + w1 * z1 + w2 * z2;
        if (z < 0.0f) {
            z = -z;
        }

        // Strictly greater: on equal depth the earlier polygon keeps the pixel;
        // a NaN depth never passes.
        if (z > z_pixel) {
            z_pixel = z;
            // Colour ramp over the index, truncating division first.
            frame_pixel = (0xFFFFFFFFu / (uint)polygon_count) * (uint)(polygon + 1);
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
