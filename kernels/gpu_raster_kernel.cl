// Raster kernel for SIMT GPUs: the same frames as the library's per-pixel
// kernel, bit for bit, for any input, with the polygons that cannot change
// a work-group's pixels ruled out once for the group.
//
// The rules are those of the library's kernel: every pixel walks every
// polygon in index order and takes a polygon when its bounding box holds the
// pixel, its depth z beats z_pixel strictly and its crossing count is odd.
// A pixel's depth never falls. So a polygon may be left out of a pixel's
// walk wherever it provably would not change the pixel at its turn: its box
// misses the pixel, or its depth there is below a depth the pixel already
// holds (then z > z_pixel fails). The walk keeps index order, so nothing
// else needs an argument.
//
// A work-group draws its own pixels: work-item (lx, ly) draws pixel
// (get_global_id(0), get_global_id(1)), and the group's pixels form the
// tile rectangle. The polygons come in chunks of CHUNK, and for each chunk:
//
// 1. Each work-item screens a few polygons of the chunk against the tile:
//    the box against the tile's rectangle, and, for a tame polygon, a
//    rigorous bound on the depth it can reach anywhere in the tile (the
//    rules' own float operations on interval end points) against the
//    tile's least depth, a depth every pixel already holds. It sets the
//    polygon's flag when neither rules it out.
// 2. The flags are packed into words of 32 bits, and the tile's least depth
//    is reduced from the pixels' depths.
// 3. Each surviving polygon's place in the list is the number of surviving
//    polygons before it in the chunk (a prefix sum by popcount over the
//    words), so the list is in index order whatever order the work-items
//    run in; its record is copied there, into local memory.
// 4. Each work-item walks the list for its own pixel with the exact rules.
//    Its new depth then goes into the reduction of step 2, one chunk later:
//    a depth a pixel held earlier is still a lower bound on what it holds.
//
// Every loop around a barrier runs as many times in every work-item of the
// group (the chunk count, from polygon_count, and the fold rounds, from the
// group size), and every barrier is outside divergent code. The local
// arrays do not grow with the group: any group shape up to the device's
// largest is correct, 1 x 1 included. No vector type is used, so nothing
// depends on a processor's vector registers.

// Every device must evaluate a*b+c with two roundings, as written, so that
// frames are bit-identical across devices and with the host reference.
#pragma OPENCL FP_CONTRACT OFF

// Polygons per chunk: the list holds a whole chunk's survivors.
#define CHUNK 256
#define CHUNK_WORDS (CHUNK / 32)
// Slots of the least-depth reduction, and how many slots each of its
// second-step work-items folds.
#define REDUCE_SLOTS 256
#define REDUCE_FAN 16

// The far point of every pixel's crossing segment.
#define FAR_X 10000.0f
#define FAR_Y 100000.0f

// Bounds outside which a polygon is never culled by its depth, so that no
// interval end point below is a NaN and no inf - inf or 0 * inf appears:
// with |coordinate| <= 2^32, pixel coordinates below 2^31 (they are ints)
// and |denominator| >= 2^-20, a difference is at most 2^33, a product at
// most 2^66, a weight at most 2^88, a weighted depth at most 2^120 and a
// sum of three of them below 2^128, all finite.
#define TAME_MAGNITUDE 0x1p32f
#define TAME_DENOMINATOR 0x1p-20f

// min and max for operands that are never NaN, as the interval end points
// of a tame polygon are.
#define IMIN(a, b) (((b) < (a)) ? (b) : (a))
#define IMAX(a, b) (((b) > (a)) ? (b) : (a))

// Does the segment (a, b)-(c, d) cross the segment (p, q)-(r, s)? The
// rules' test, with their operations and order.
static int is_intersecting(float a, float b, float c, float d,
                           float p, float q, float r, float s)
{
    float det = (c - a) * (s - q) - (r - p) * (d - b);
    if (det == 0.0f) {
        return 1; // parallel or collinear segments count as a crossing
    }
    float lambda = ((s - q) * (r - a) + (p - r) * (s - b)) / det;
    float gamma = ((b - d) * (r - a) + (c - a) * (s - b)) / det;
    return (0.0f < lambda) & (lambda < 1.0f) & (0.0f < gamma) & (gamma < 1.0f);
}

// The depth of the polygon's plane at pixel (id_x, id_y), made
// non-negative, as the rules compute it.
static float plane_depth(__local const float *v, int id_x, int id_y)
{
    float x0 = v[0], y0 = v[1], z0 = v[2];
    float x1 = v[3], y1 = v[4], z1 = v[5];
    float x2 = v[6], y2 = v[7], z2 = v[8];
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

// Crossing parity of the segment to the far point: odd means inside.
static int crossing_count(__local const float *v, int id_x, int id_y)
{
    return is_intersecting(id_x, id_y, FAR_X, FAR_Y, v[0], v[1], v[3], v[4]) +
           is_intersecting(id_x, id_y, FAR_X, FAR_Y, v[3], v[4], v[6], v[7]) +
           is_intersecting(id_x, id_y, FAR_X, FAR_Y, v[6], v[7], v[0], v[1]);
}

// The rules' box test: fmin and fmax pass a NaN by, and a NaN fails every
// comparison.
static int box_holds(__local const float *v, float px, float py)
{
    float smallest_x = fmin(v[0], fmin(v[3], v[6]));
    float largest_x = fmax(v[0], fmax(v[3], v[6]));
    float smallest_y = fmin(v[1], fmin(v[4], v[7]));
    float largest_y = fmax(v[1], fmax(v[4], v[7]));
    return smallest_x <= px && px <= largest_x && smallest_y <= py && py <= largest_y;
}

// Whether the polygon's box meets the rectangle. A pixel passes the rules'
// box test only if smallest_x <= x <= largest_x (and so for y), and fmin
// and fmax return one of their operands, so for x inside [left, right]
// some vertex x is <= right and some is >= left. A 0 proves that no pixel
// of the rectangle passes; a NaN fails every comparison here as there.
static int box_meets(const float *v, float left, float right, float top, float bottom)
{
    return ((v[0] <= right) | (v[3] <= right) | (v[6] <= right)) &
           ((v[0] >= left) | (v[3] >= left) | (v[6] >= left)) &
           ((v[1] <= bottom) | (v[4] <= bottom) | (v[7] <= bottom)) &
           ((v[1] >= top) | (v[4] >= top) | (v[7] >= top));
}

// Whether the polygon's depth may be bounded by intervals: all nine values
// finite with magnitude at most 2^32 (a NaN fails every <=) and the rules'
// denominator at least 2^-20 in magnitude.
static int tame(const float *v, float denominator)
{
    int tamed = fabs(denominator) >= TAME_DENOMINATOR;
    for (int f = 0; f < 9; f++) {
        tamed &= fabs(v[f]) <= TAME_MAGNITUDE;
    }
    return tamed;
}

// The greatest |z| the rules can compute at any pixel of the rectangle,
// for a tame polygon. Every operation of the rules (+, -, *, / rounded to
// nearest) is monotone in each operand where the other is fixed (for * and
// /, with the other's sign fixed), so the rounded result for operands in
// intervals lies between the rounded results at their end points: the
// matching end points for + and -, the least and greatest corner for * and
// /. Pixel coordinates enter as floats, as the rules convert them.
static float depth_top(const float *v, float denominator, float left, float right, float top,
                       float bottom)
{
    float x0 = v[0], y0 = v[1], z0 = v[2];
    float x1 = v[3], y1 = v[4], z1 = v[5];
    float x2 = v[6], y2 = v[7], z2 = v[8];
    // (px - x2) and (py - y2) over the rectangle.
    float dx_lo = left - x2, dx_hi = right - x2;
    float dy_lo = top - y2, dy_hi = bottom - y2;
    // w0 = ((y1 - y2) * dx + (x2 - x1) * dy) / denominator
    float a = y1 - y2, b = x2 - x1;
    float n0_lo = IMIN(dx_lo * a, dx_hi * a) + IMIN(dy_lo * b, dy_hi * b);
    float n0_hi = IMAX(dx_lo * a, dx_hi * a) + IMAX(dy_lo * b, dy_hi * b);
    float w0_lo = IMIN(n0_lo / denominator, n0_hi / denominator);
    float w0_hi = IMAX(n0_lo / denominator, n0_hi / denominator);
    // w1 = ((y2 - y0) * dx + (x0 - x2) * dy) / denominator
    float c = y2 - y0, d = x0 - x2;
    float n1_lo = IMIN(dx_lo * c, dx_hi * c) + IMIN(dy_lo * d, dy_hi * d);
    float n1_hi = IMAX(dx_lo * c, dx_hi * c) + IMAX(dy_lo * d, dy_hi * d);
    float w1_lo = IMIN(n1_lo / denominator, n1_hi / denominator);
    float w1_hi = IMAX(n1_lo / denominator, n1_hi / denominator);
    // w2 = 1 - w0 - w1, that is (1 - w0) - w1
    float w2_lo = (1.0f - w0_hi) - w1_hi;
    float w2_hi = (1.0f - w0_lo) - w1_lo;
    // z = w0 * z0 + w1 * z1 + w2 * z2, that is (w0 z0 + w1 z1) + w2 z2
    float z_lo = (IMIN(w0_lo * z0, w0_hi * z0) + IMIN(w1_lo * z1, w1_hi * z1)) +
                 IMIN(w2_lo * z2, w2_hi * z2);
    float z_hi = (IMAX(w0_lo * z0, w0_hi * z0) + IMAX(w1_lo * z1, w1_hi * z1)) +
                 IMAX(w2_lo * z2, w2_hi * z2);
    // |z| <= max(|lo|, |hi|) for z in [lo, hi].
    return IMAX(fabs(z_lo), fabs(z_hi));
}

// Whether polygon `polygon` may change some pixel of the tile: its box
// meets the tile's rectangle, and it is not tame or its depth bound over
// the rectangle reaches `least`, a depth every pixel of the tile holds.
static int may_change_tile(__global const float *polygons, int polygon, float left, float right,
                           float top, float bottom, float least)
{
    float v[9];
    __global const float *record = polygons + polygon * 9;
    for (int f = 0; f < 9; f++) {
        v[f] = record[f];
    }
    if (!box_meets(v, left, right, top, bottom)) {
        return 0;
    }
    float denominator = (v[4] - v[7]) * (v[0] - v[6]) + (v[6] - v[3]) * (v[1] - v[7]);
    if (!tame(v, denominator)) {
        return 1; // no bound applies
    }
    return !(depth_top(v, denominator, left, right, top, bottom) < least);
}

// The number of set flags before slot `slot` of the chunk (0 .. CHUNK).
static int survivors_before(__local const uint *words, int slot)
{
    int count = 0;
    for (int w = 0; w < slot / 32; w++) {
        count += popcount(words[w]);
    }
    if (slot % 32 != 0) {
        count += popcount(words[slot / 32] & ((1u << (slot % 32)) - 1u));
    }
    return count;
}

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    // The chunk's surviving polygons in index order: their records, nine
    // values each, and their indices.
    __local float list_values[CHUNK * 9];
    __local int list_index[CHUNK];
    // Step 1's verdict per slot of the chunk, and the verdicts as bits.
    __local uchar flags[CHUNK];
    __local uint words[CHUNK_WORDS];
    // The pixels' depths, folded into REDUCE_SLOTS slots, then into
    // REDUCE_SLOTS / REDUCE_FAN, then into the tile's least depth.
    __local float reduce_slots[REDUCE_SLOTS];
    __local float reduce_partial[REDUCE_SLOTS / REDUCE_FAN];
    __local float tile_least;

    int id_x = get_global_id(0);
    int id_y = get_global_id(1);
    // The rules compare a coordinate with the integer id, which converts the
    // id to float; converting once here is the same value.
    float px = id_x;
    float py = id_y;
    int group_size = get_local_size(0) * get_local_size(1);
    int me = get_local_id(1) * get_local_size(0) + get_local_id(0);
    // The tile: the rectangle of the group's pixels, as the rules convert them.
    int origin_x = id_x - (int)get_local_id(0);
    int origin_y = id_y - (int)get_local_id(1);
    float left = origin_x;
    float right = origin_x + (int)get_local_size(0) - 1;
    float top = origin_y;
    float bottom = origin_y + (int)get_local_size(1) - 1;
    // Work-items me, me + 256, ... fold their depths into slot me % 256, one
    // round after another.
    int fold_rounds = (group_size + REDUCE_SLOTS - 1) / REDUCE_SLOTS;

    float z_pixel = 0.0f;
    int winner = -1; // the polygon the pixel shows; -1 for the background

    // Every pixel starts at depth 0; slots no work-item fills hold +inf,
    // which no depth is above.
    for (int s = me; s < REDUCE_SLOTS; s += group_size) {
        reduce_slots[s] = s < group_size ? 0.0f : INFINITY;
    }
    if (me == 0) {
        tile_least = 0.0f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    for (int first = 0; first < polygon_count; first += CHUNK) {
        int chunk = min(CHUNK, polygon_count - first);

        // Step 1: screen the chunk against the tile.
        float least = tile_least;
        for (int s = me; s < CHUNK; s += group_size) {
            flags[s] = s < chunk &&
                       may_change_tile(polygons, first + s, left, right, top, bottom, least);
        }
        barrier(CLK_LOCAL_MEM_FENCE);

        // Step 2: the flags as bits; the first fold of the least depth. One
        // loop for both: PoCL 3.1 drew nothing from this step written as two
        // strided loops in a row (Oclgrind ran that form correctly).
        for (int task = me; task < CHUNK_WORDS + REDUCE_SLOTS / REDUCE_FAN;
             task += group_size) {
            if (task < CHUNK_WORDS) {
                uint bits = 0;
                for (int k = 0; k < 32; k++) {
                    bits |= (uint)flags[task * 32 + k] << k;
                }
                words[task] = bits;
            } else {
                int p = task - CHUNK_WORDS;
                float lowest = reduce_slots[p * REDUCE_FAN];
                for (int k = 1; k < REDUCE_FAN; k++) {
                    lowest = fmin(lowest, reduce_slots[p * REDUCE_FAN + k]);
                }
                reduce_partial[p] = lowest;
            }
        }
        barrier(CLK_LOCAL_MEM_FENCE);

        // Step 3: survivors into the list at their place in index order; the
        // tile's least depth for the next chunk's screen.
        for (int s = me; s < chunk; s += group_size) {
            if (flags[s]) {
                int place = survivors_before(words, s);
                __global const float *record = polygons + (first + s) * 9;
                for (int f = 0; f < 9; f++) {
                    list_values[place * 9 + f] = record[f];
                }
                list_index[place] = first + s;
            }
        }
        if (me == 0) {
            float lowest = reduce_partial[0];
            for (int p = 1; p < REDUCE_SLOTS / REDUCE_FAN; p++) {
                lowest = fmin(lowest, reduce_partial[p]);
            }
            tile_least = lowest;
        }
        barrier(CLK_LOCAL_MEM_FENCE);

        // Step 4: the exact rules for this work-item's pixel, in index order.
        int listed = survivors_before(words, CHUNK);
        for (int i = 0; i < listed; i++) {
            __local const float *v = list_values + i * 9;
            if (!box_holds(v, px, py)) {
                continue;
            }
            // Strictly greater: on equal depth the earlier polygon keeps the
            // pixel; a NaN depth never passes. Only a depth that wins needs
            // the crossing count.
            float z = plane_depth(v, id_x, id_y);
            if (z > z_pixel && crossing_count(v, id_x, id_y) % 2 != 0) {
                z_pixel = z;
                winner = list_index[i];
            }
        }
        // This pixel's depth into its reduction slot, for the chunk after
        // next; the last round's barrier also ends the chunk, before the
        // list is written again.
        for (int round = 0; round < fold_rounds; round++) {
            if (me / REDUCE_SLOTS == round) {
                int slot = me % REDUCE_SLOTS;
                reduce_slots[slot] = round == 0 ? z_pixel : fmin(reduce_slots[slot], z_pixel);
            }
            barrier(CLK_LOCAL_MEM_FENCE);
        }
    }

    if (SHOW_Z_BUFFER == 0) {
        // Colour ramp over the index, truncating division first.
        frame_buffer[id_y * WIDTH + id_x] =
            winner < 0 ? 0x22222222u
                       : (0xFFFFFFFFu / (uint)polygon_count) * (uint)(winner + 1);
    } else {
        float norm_z = clamp(z_pixel, 0.0f, 800.0f) / 800.0f;
        uint intensity = (uchar)(norm_z * 255.0f); // truncation toward zero
        frame_buffer[id_y * WIDTH + id_x] =
            0xFF000000u | intensity << 16 | intensity << 8 | intensity;
    }
}
