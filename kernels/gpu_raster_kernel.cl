// Raster kernel for SIMT GPUs: the same frames as the library's per-pixel
// kernel, bit for bit, for any input, with the polygons that cannot change
// a work-group's pixels ruled out once for the group.
//
// The rules are those of the library's kernel: every pixel walks every
// polygon in index order and takes a polygon when its bounding box holds the
// pixel, its depth z beats z_pixel strictly and its crossing count is odd.
// So a pixel ends with the greatest depth that any polygon passing its box
// and crossing tests computes there, from the lowest-indexed polygon that
// computes it. A polygon may be left out of a pixel's walk wherever its box
// misses the pixel, its crossing count is even there, or its depth there is
// below a depth the pixel already holds (z > z_pixel then fails at its
// turn) or below one it will provably end with (it is then not what the
// pixel ends with, nor is any polygon it would have kept out): the walk over
// what is left, in index order, ends with the same depth and polygon.
//
// A work-group draws its own pixels: work-item (lx, ly) draws pixel
// (get_global_id(0), get_global_id(1)), and the group's pixels form the
// tile rectangle. First the tile's floor: each work-item takes a share of
// all the polygons and finds those that provably cover the whole tile (box
// holding it, crossing parity known odd at every pixel); the least depth
// such a polygon computes in the tile is one every pixel ends with at
// least, and the greatest of them, reduced over the group, is the floor.
// Then the polygons come in chunks of CHUNK, and for each chunk:
//
// 1. Each work-item screens a few polygons of the chunk against the tile:
//    the box against the tile's rectangle, and, for a tame polygon, a
//    rigorous bound on the depth it can reach anywhere in the tile (the
//    rules' own float operations on interval end points) against the floor
//    and the tile's least depth, and its crossing parity where that is
//    known to be even at every pixel. It sets the polygon's flag when none
//    of them rules it out.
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

// The least group that uses the crossing parity over the tile (the floor,
// and the drop where it is even): a group of a few work-items would pay a
// pass over the polygons, and interval tests dearer than the exact one, per
// few pixels, more than they save the walks.
#define PARITY_MIN_GROUP 16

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

// The greatest and the least |z| the rules can compute at any pixel of the
// rectangle, for a tame polygon. Every operation of the rules (+, -, *, / rounded to
// nearest) is monotone in each operand where the other is fixed (for * and
// /, with the other's sign fixed), so the rounded result for operands in
// intervals lies between the rounded results at their end points: the
// matching end points for + and -, the least and greatest corner for * and
// /. Pixel coordinates enter as floats, as the rules convert them.
static void depth_range(const float *v, float denominator, float left, float right, float top,
                        float bottom, float *z_top, float *z_bottom)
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
    // |z| <= max(|lo|, |hi|) for z in [lo, hi]; |z| >= lo where lo >= 0,
    // >= -hi where hi <= 0, and >= 0 where the interval holds 0.
    *z_top = IMAX(fabs(z_lo), fabs(z_hi));
    *z_bottom = z_lo > 0.0f ? z_lo : (z_hi < 0.0f ? -z_hi : 0.0f);
}

// The crossing test of every pixel of the rectangle against the edge
// (p, q)-(r, s), decided for the whole rectangle where that is provable:
// 0 where unknown, 1 where no pixel crosses, 3 where every pixel does (bit
// 1 is the crossing). The rules' det, lambda and gamma on intervals: a det
// interval of [0, 0] means det == 0 at every pixel (a crossing); a det
// interval that excludes 0 means no pixel takes that branch, and then the
// result is certain when all four strict comparisons hold on the whole
// lambda and gamma intervals (crossing) or one fails on its whole interval
// (none). For a tame polygon every end point is finite; only the quotients
// by a det interval that excludes 0 may overflow to +-inf, which keeps
// their order and compares as the rules' own quotient would.
static int classify_edge(float left, float right, float top, float bottom, float p, float q,
                         float r, float s)
{
    // (c - a), (d - b), (r - a), (s - b) and (b - d) over the rectangle,
    // with a, b the pixel's x, y and c, d the far point.
    float ca_lo = FAR_X - right, ca_hi = FAR_X - left;
    float db_lo = FAR_Y - bottom, db_hi = FAR_Y - top;
    float ra_lo = r - right, ra_hi = r - left;
    float sb_lo = s - bottom, sb_hi = s - top;
    float bd_lo = top - FAR_Y, bd_hi = bottom - FAR_Y;
    // det = (c - a) * (s - q) - (r - p) * (d - b)
    float k1 = s - q;
    float k2 = r - p;
    float t1_lo = IMIN(ca_lo * k1, ca_hi * k1), t1_hi = IMAX(ca_lo * k1, ca_hi * k1);
    float t2_lo = IMIN(db_lo * k2, db_hi * k2), t2_hi = IMAX(db_lo * k2, db_hi * k2);
    float det_lo = t1_lo - t2_hi, det_hi = t1_hi - t2_lo;
    // lambda's numerator (s - q) * (r - a) + (p - r) * (s - b)
    float k3 = p - r;
    float n_lo = IMIN(ra_lo * k1, ra_hi * k1) + IMIN(sb_lo * k3, sb_hi * k3);
    float n_hi = IMAX(ra_lo * k1, ra_hi * k1) + IMAX(sb_lo * k3, sb_hi * k3);
    // gamma's numerator (b - d) * (r - a) + (c - a) * (s - b)
    float m_lo = IMIN(IMIN(bd_lo * ra_lo, bd_lo * ra_hi), IMIN(bd_hi * ra_lo, bd_hi * ra_hi)) +
                 IMIN(IMIN(ca_lo * sb_lo, ca_lo * sb_hi), IMIN(ca_hi * sb_lo, ca_hi * sb_hi));
    float m_hi = IMAX(IMAX(bd_lo * ra_lo, bd_lo * ra_hi), IMAX(bd_hi * ra_lo, bd_hi * ra_hi)) +
                 IMAX(IMAX(ca_lo * sb_lo, ca_lo * sb_hi), IMAX(ca_hi * sb_lo, ca_hi * sb_hi));
    int det_zero = (det_lo == 0.0f) & (det_hi == 0.0f);
    int det_nonzero = (det_lo > 0.0f) | (det_hi < 0.0f);
    if (det_zero) {
        return 3;
    }
    if (!det_nonzero) {
        return 0;
    }
    // The quotients at the corners, with det's sign fixed.
    float lambda_lo = IMIN(IMIN(n_lo / det_lo, n_lo / det_hi), IMIN(n_hi / det_lo, n_hi / det_hi));
    float lambda_hi = IMAX(IMAX(n_lo / det_lo, n_lo / det_hi), IMAX(n_hi / det_lo, n_hi / det_hi));
    float gamma_lo = IMIN(IMIN(m_lo / det_lo, m_lo / det_hi), IMIN(m_hi / det_lo, m_hi / det_hi));
    float gamma_hi = IMAX(IMAX(m_lo / det_lo, m_lo / det_hi), IMAX(m_hi / det_lo, m_hi / det_hi));
    if ((lambda_lo > 0.0f) & (lambda_hi < 1.0f) & (gamma_lo > 0.0f) & (gamma_hi < 1.0f)) {
        return 3;
    }
    if ((lambda_hi <= 0.0f) | (lambda_lo >= 1.0f) | (gamma_hi <= 0.0f) | (gamma_lo >= 1.0f)) {
        return 1;
    }
    return 0;
}

// The crossing parity of a tame polygon over the whole rectangle: 0 where
// it is known to be even at every pixel (every pixel outside), 1 where it
// is known to be odd at every pixel, -1 where it is not known.
static int known_parity(const float *v, float left, float right, float top, float bottom)
{
    int e0 = classify_edge(left, right, top, bottom, v[0], v[1], v[3], v[4]);
    int e1 = classify_edge(left, right, top, bottom, v[3], v[4], v[6], v[7]);
    int e2 = classify_edge(left, right, top, bottom, v[6], v[7], v[0], v[1]);
    if (e0 == 0 || e1 == 0 || e2 == 0) {
        return -1;
    }
    return ((e0 ^ e1 ^ e2) & 2) != 0;
}

// Whether the polygon's bounding box holds the whole rectangle, so that
// every pixel of it passes the rules' box test: smallest_x <= left where
// some x <= left, and so on.
static int box_contains(const float *v, float left, float right, float top, float bottom)
{
    return ((v[0] <= left) | (v[3] <= left) | (v[6] <= left)) &
           ((v[0] >= right) | (v[3] >= right) | (v[6] >= right)) &
           ((v[1] <= top) | (v[4] <= top) | (v[7] <= top)) &
           ((v[1] >= bottom) | (v[4] >= bottom) | (v[7] >= bottom));
}

static void load_record(__global const float *polygons, int polygon, float *v)
{
    __global const float *record = polygons + polygon * 9;
    for (int f = 0; f < 9; f++) {
        v[f] = record[f];
    }
}

// The least depth polygon `polygon` gives every pixel of the tile, where it
// provably covers the whole tile (its box holds the tile and its crossing
// parity is odd at every pixel): each pixel then ends with at least that
// depth, whatever else comes. 0 otherwise, which bounds nothing.
static float covered_depth(__global const float *polygons, int polygon, float left, float right,
                           float top, float bottom)
{
    float v[9];
    load_record(polygons, polygon, v);
    if (!box_contains(v, left, right, top, bottom)) {
        return 0.0f;
    }
    float denominator = (v[4] - v[7]) * (v[0] - v[6]) + (v[6] - v[3]) * (v[1] - v[7]);
    if (!tame(v, denominator) || known_parity(v, left, right, top, bottom) != 1) {
        return 0.0f;
    }
    float z_top, z_bottom;
    depth_range(v, denominator, left, right, top, bottom, &z_top, &z_bottom);
    return z_bottom;
}

// Whether polygon `polygon` may be what some pixel of the tile ends with:
// its box meets the tile's rectangle, and it is not tame, or its depth
// bound over the rectangle reaches `threshold` (a depth every pixel already
// holds, or will end with) and, with use_parity, its crossing parity is not
// known to be even at every pixel.
static int may_change_tile(__global const float *polygons, int polygon, float left, float right,
                           float top, float bottom, float threshold, int use_parity)
{
    float v[9];
    load_record(polygons, polygon, v);
    if (!box_meets(v, left, right, top, bottom)) {
        return 0;
    }
    float denominator = (v[4] - v[7]) * (v[0] - v[6]) + (v[6] - v[3]) * (v[1] - v[7]);
    if (!tame(v, denominator)) {
        return 1; // no bound applies
    }
    float z_top, z_bottom;
    depth_range(v, denominator, left, right, top, bottom, &z_top, &z_bottom);
    if (z_top < threshold) {
        return 0;
    }
    return !use_parity || known_parity(v, left, right, top, bottom) != 0;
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
    // A depth every pixel of the tile ends with at least.
    __local float tile_floor;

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

    // The tile's floor: the greatest of the least depths that polygons
    // provably covering the whole tile give it, the greatest reduced
    // through the same slots (0, no floor, where no work-item folds).
    for (int s = me; s < REDUCE_SLOTS; s += group_size) {
        reduce_slots[s] = 0.0f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    int use_parity = group_size >= PARITY_MIN_GROUP;
    float my_floor = 0.0f;
    int floor_pass = use_parity ? polygon_count : 0;
    for (int polygon = me; polygon < floor_pass; polygon += group_size) {
        my_floor = fmax(my_floor, covered_depth(polygons, polygon, left, right, top, bottom));
    }
    for (int round = 0; round < fold_rounds; round++) {
        if (me / REDUCE_SLOTS == round) {
            int slot = me % REDUCE_SLOTS;
            reduce_slots[slot] = fmax(reduce_slots[slot], my_floor);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    for (int p = me; p < REDUCE_SLOTS / REDUCE_FAN; p += group_size) {
        float greatest = reduce_slots[p * REDUCE_FAN];
        for (int k = 1; k < REDUCE_FAN; k++) {
            greatest = fmax(greatest, reduce_slots[p * REDUCE_FAN + k]);
        }
        reduce_partial[p] = greatest;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    // Then the least depth: every pixel starts at depth 0; slots no
    // work-item fills hold +inf, which no depth is above.
    for (int s = me; s < REDUCE_SLOTS; s += group_size) {
        reduce_slots[s] = s < group_size ? 0.0f : INFINITY;
    }
    if (me == 0) {
        float greatest = reduce_partial[0];
        for (int p = 1; p < REDUCE_SLOTS / REDUCE_FAN; p++) {
            greatest = fmax(greatest, reduce_partial[p]);
        }
        tile_floor = greatest;
        tile_least = 0.0f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    for (int first = 0; first < polygon_count; first += CHUNK) {
        int chunk = min(CHUNK, polygon_count - first);

        // Step 1: screen the chunk against the tile.
        float threshold = fmax(tile_floor, tile_least);
        for (int s = me; s < CHUNK; s += group_size) {
            flags[s] = s < chunk &&
                       may_change_tile(polygons, first + s, left, right, top, bottom, threshold,
                                       use_parity);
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
