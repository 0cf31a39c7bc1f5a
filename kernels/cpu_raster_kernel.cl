// Raster kernel for CPU devices: the same frames as the library's per-pixel
// kernel, bit for bit, for any input, with far less work per pixel.
//
// The rules are those of the library's kernel: every pixel walks every
// polygon in index order and takes a polygon when its bounding box holds the
// pixel, its crossing count is odd and its depth z beats z_pixel strictly.
// This kernel decides most of those questions once for many pixels:
//
// - The work-group's pixels, in local linear order, form blocks of 16; a
//   block's pixels lie in its rectangle (the box of their coordinates).
// - Polygons are walked in chunks, in index order. Phase 1 tests a chunk's
//   polygons once for the whole group (rectangle of the group's pixels),
//   phase 2 tests the survivors once per block, phase 3 evaluates the exact
//   rules for the 16 pixels of a block at once in float16 lanes, for the
//   polygons that survived for that block, in index order.
// - A test of phase 1 or 2 drops a polygon for a rectangle only when it is
//   proven that no pixel of the rectangle would take it under the rules,
//   so phase 3 sees every polygon that could change a pixel, in the same
//   order, and computes exactly what the rules compute.
//
// PoCL runs a group's work-items one after another on one thread, so SIMD
// must be written out: phases 1 and 2 put 16 polygons or 16 blocks in the
// lanes of a float16, phase 3 16 pixels. Lane-wise arithmetic, comparisons,
// fmin, fmax and fabs are the same IEEE operations as their scalar forms.
//
// Local arrays are static, so a group's blocks are processed in rounds of
// at most MAX_BLOCKS; every work-group shape the device allows is correct,
// 1 x 1 included.

// Every device must evaluate a*b+c with two roundings, as written, so that
// frames are bit-identical across devices and with the host reference.
#pragma OPENCL FP_CONTRACT OFF

#define BLOCK_PIXELS 16
#define MAX_BLOCKS 64
#define ROUND_PIXELS (MAX_BLOCKS * BLOCK_PIXELS)
#define CHUNK_WORDS 16
#define CHUNK_POLYGONS (CHUNK_WORDS * 32)

// The far point of every pixel's crossing segment.
#define FAR_X 10000.0f
#define FAR_Y 100000.0f

// Bounds outside which a polygon is never culled or classified for a
// rectangle, so that every interval end point below stays finite and no
// inf - inf or 0 * inf appears: with |coordinate| <= 2^32, pixel
// coordinates below 2^24 and |denominator| >= 2^-20, a difference is at
// most 2^33, a product at most 2^66, a weight at most 2^87, a weighted
// depth at most 2^121 and a sum of three of them below 2^128.
#define TAME_MAGNITUDE 0x1p32f
#define TAME_DENOMINATOR 0x1p-20f

// Nine values of 16 polygons (or one polygon broadcast), lane by lane.
typedef struct {
    float16 x0, y0, z0, x1, y1, z1, x2, y2, z2;
} polygons16;

// 16 pixel rectangles (or one broadcast): left <= x <= right, top <= y <= bottom.
typedef struct {
    float16 left, right, top, bottom;
} rects16;

// Interval arithmetic on computed floats. Every operation used by the
// rules (+, -, *, / with round-to-nearest) is monotone in each operand
// where the other is fixed (for * and /, with the other's sign fixed), so
// the rounded result for operands inside intervals lies between the
// rounded results at the end points: for + and - the matching end points,
// for * and / the least and greatest of the four corner results (the exact
// product or quotient over a box takes its extremes at corners, and
// rounding keeps their order). The callers keep all end points finite.
typedef struct {
    float16 lo, hi;
} interval16;

static interval16 make_interval(float16 lo, float16 hi)
{
    interval16 v;
    v.lo = lo;
    v.hi = hi;
    return v;
}

static interval16 interval_minus_value(interval16 v, float16 k)
{
    return make_interval(v.lo - k, v.hi - k);
}

static interval16 value_minus_interval(float16 k, interval16 v)
{
    return make_interval(k - v.hi, k - v.lo);
}

static interval16 interval_add(interval16 a, interval16 b)
{
    return make_interval(a.lo + b.lo, a.hi + b.hi);
}

static interval16 interval_subtract(interval16 a, interval16 b)
{
    return make_interval(a.lo - b.hi, a.hi - b.lo);
}

static interval16 interval_times_value(interval16 v, float16 k)
{
    float16 p = v.lo * k;
    float16 q = v.hi * k;
    return make_interval(fmin(p, q), fmax(p, q));
}

static interval16 interval_over_value(interval16 v, float16 k)
{
    float16 p = v.lo / k;
    float16 q = v.hi / k;
    return make_interval(fmin(p, q), fmax(p, q));
}

static interval16 interval_multiply(interval16 a, interval16 b)
{
    float16 p = a.lo * b.lo;
    float16 q = a.lo * b.hi;
    float16 r = a.hi * b.lo;
    float16 s = a.hi * b.hi;
    return make_interval(fmin(fmin(p, q), fmin(r, s)), fmax(fmax(p, q), fmax(r, s)));
}

// Only meaningful where b excludes 0; callers mask the other lanes.
static interval16 interval_divide(interval16 a, interval16 b)
{
    float16 p = a.lo / b.lo;
    float16 q = a.lo / b.hi;
    float16 r = a.hi / b.lo;
    float16 s = a.hi / b.hi;
    return make_interval(fmin(fmin(p, q), fmin(r, s)), fmax(fmax(p, q), fmax(r, s)));
}

// 1 when any lane of the mask m is set. PoCL turns any() into a serial
// chain of lane tests; this OR tree is a few vector instructions.
static int any16(int16 m)
{
    int8 a = m.lo | m.hi;
    int4 b = a.lo | a.hi;
    int2 c = b.lo | b.hi;
    return (c.x | c.y) != 0;
}

// Bit k set where lane k of mask m is set.
static uint lane_bits(int16 m)
{
    int16 weights = (int16)(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192,
                            16384, 32768);
    int16 bits = m & weights;
    int8 a = bits.lo | bits.hi;
    int4 b = a.lo | a.hi;
    int2 c = b.lo | b.hi;
    return (uint)(c.x | c.y);
}

static polygons16 broadcast_polygon(__global const float *polygons, int polygon)
{
    __global const float *v = polygons + polygon * 9;
    polygons16 p;
    p.x0 = (float16)(v[0]);
    p.y0 = (float16)(v[1]);
    p.z0 = (float16)(v[2]);
    p.x1 = (float16)(v[3]);
    p.y1 = (float16)(v[4]);
    p.z1 = (float16)(v[5]);
    p.x2 = (float16)(v[6]);
    p.y2 = (float16)(v[7]);
    p.z2 = (float16)(v[8]);
    return p;
}

// One value of records first .. first + 15; records past `last` repeat
// record `last` (their lanes are masked by the caller). No private array:
// PoCL would keep one per work-item of the group.
static float16 gather_value(__global const float *polygons, int first, int last, int value)
{
    __global const float *v = polygons + value;
    if (first + 15 <= last) {
        v += first * 9;
        return (float16)(v[0], v[9], v[18], v[27], v[36], v[45], v[54], v[63],
                         v[72], v[81], v[90], v[99], v[108], v[117], v[126], v[135]);
    }
#define RECORD(k) v[min(first + k, last) * 9]
    return (float16)(RECORD(0), RECORD(1), RECORD(2), RECORD(3), RECORD(4), RECORD(5),
                     RECORD(6), RECORD(7), RECORD(8), RECORD(9), RECORD(10), RECORD(11),
                     RECORD(12), RECORD(13), RECORD(14), RECORD(15));
#undef RECORD
}

// Records first .. first + 15 of `count` in lanes 0 .. 15.
static polygons16 gather_polygons(__global const float *polygons, int first, int count)
{
    polygons16 p;
    p.x0 = gather_value(polygons, first, count - 1, 0);
    p.y0 = gather_value(polygons, first, count - 1, 1);
    p.z0 = gather_value(polygons, first, count - 1, 2);
    p.x1 = gather_value(polygons, first, count - 1, 3);
    p.y1 = gather_value(polygons, first, count - 1, 4);
    p.z1 = gather_value(polygons, first, count - 1, 5);
    p.x2 = gather_value(polygons, first, count - 1, 6);
    p.y2 = gather_value(polygons, first, count - 1, 7);
    p.z2 = gather_value(polygons, first, count - 1, 8);
    return p;
}

// The rules' denominator, with their operations and order.
static float16 denominator_of(polygons16 p)
{
    return (p.y1 - p.y2) * (p.x0 - p.x2) + (p.x2 - p.x1) * (p.y0 - p.y2);
}

// -1 where a polygon may be culled and classified by intervals: all nine
// values finite with magnitude at most 2^32 (a NaN fails every <=) and
// |denominator| at least 2^-20. Any other polygon goes to the exact test.
static int16 tame(polygons16 p, float16 denominator)
{
    float16 m = (float16)(TAME_MAGNITUDE);
    return (fabs(p.x0) <= m) & (fabs(p.y0) <= m) & (fabs(p.z0) <= m) &
           (fabs(p.x1) <= m) & (fabs(p.y1) <= m) & (fabs(p.z1) <= m) &
           (fabs(p.x2) <= m) & (fabs(p.y2) <= m) & (fabs(p.z2) <= m) &
           (fabs(denominator) >= (float16)(TAME_DENOMINATOR));
}

// -1 where the polygon's bounding box meets the rectangle. A pixel passes
// the rules' box test only if smallest_x <= x <= largest_x (and so for y);
// for x inside [left, right] that needs smallest_x <= right and
// largest_x >= left. So a 0 lane proves that no pixel of the rectangle
// passes. fmin and fmax pass a NaN by as the rules' do; a box of NaN fails
// every comparison here as it fails them in the rules.
static int16 box_meets(polygons16 p, rects16 r)
{
    float16 smallest_x = fmin(p.x0, fmin(p.x1, p.x2));
    float16 largest_x = fmax(p.x0, fmax(p.x1, p.x2));
    float16 smallest_y = fmin(p.y0, fmin(p.y1, p.y2));
    float16 largest_y = fmax(p.y0, fmax(p.y1, p.y2));
    return (smallest_x <= r.right) & (largest_x >= r.left) & (smallest_y <= r.bottom) &
           (largest_y >= r.top);
}

// The greatest |z| that the rules can compute at any pixel of the
// rectangle, for a tame polygon: the rules' own operations, in their order,
// on intervals (see interval16). Pixel coordinates enter as floats, as the
// rules convert them.
static float16 depth_top(polygons16 p, float16 denominator, rects16 r)
{
    interval16 dx = interval_minus_value(make_interval(r.left, r.right), p.x2);
    interval16 dy = interval_minus_value(make_interval(r.top, r.bottom), p.y2);
    interval16 w0 = interval_over_value(
        interval_add(interval_times_value(dx, p.y1 - p.y2), interval_times_value(dy, p.x2 - p.x1)),
        denominator);
    interval16 w1 = interval_over_value(
        interval_add(interval_times_value(dx, p.y2 - p.y0), interval_times_value(dy, p.x0 - p.x2)),
        denominator);
    interval16 w2 = interval_subtract(value_minus_interval((float16)(1.0f), w0), w1);
    interval16 z = interval_add(interval_add(interval_times_value(w0, p.z0),
                                             interval_times_value(w1, p.z1)),
                                interval_times_value(w2, p.z2));
    // |z| <= max(|lo|, |hi|) for z in [lo, hi].
    return fmax(fabs(z.lo), fabs(z.hi));
}

// The crossing test of every pixel of the rectangle against the edge
// (p, q)-(r, s), decided for the whole rectangle where that is provable:
// *known is -1 where all pixels give the same result, *crossing is that
// result. The rules' det, lambda and gamma on intervals: a det interval of
// [0, 0] means det == 0 at every pixel (a crossing); a det interval that
// excludes 0 means no pixel takes that branch, and then the result is
// certain when all four strict comparisons hold on the whole lambda and
// gamma intervals (crossing) or one fails on the whole interval (none).
// Otherwise the pixels are left to the exact test.
static void classify_edge(rects16 rect, float16 p, float16 q, float16 r, float16 s,
                          int16 *known, int16 *crossing)
{
    interval16 a = make_interval(rect.left, rect.right);
    interval16 b = make_interval(rect.top, rect.bottom);
    interval16 c_minus_a = value_minus_interval((float16)(FAR_X), a);
    interval16 d_minus_b = value_minus_interval((float16)(FAR_Y), b);
    interval16 det = interval_subtract(interval_times_value(c_minus_a, s - q),
                                       interval_times_value(d_minus_b, r - p));
    interval16 r_minus_a = value_minus_interval(r, a);
    interval16 s_minus_b = value_minus_interval(s, b);
    interval16 b_minus_d = interval_minus_value(b, (float16)(FAR_Y));
    interval16 lambda = interval_divide(
        interval_add(interval_times_value(r_minus_a, s - q), interval_times_value(s_minus_b, p - r)),
        det);
    interval16 gamma = interval_divide(
        interval_add(interval_multiply(b_minus_d, r_minus_a), interval_multiply(c_minus_a, s_minus_b)),
        det);
    int16 det_zero = (det.lo == 0.0f) & (det.hi == 0.0f);
    int16 det_nonzero = (det.lo > 0.0f) | (det.hi < 0.0f);
    int16 all_inside = (lambda.lo > 0.0f) & (lambda.hi < 1.0f) & (gamma.lo > 0.0f) &
                       (gamma.hi < 1.0f);
    int16 all_outside = (lambda.hi <= 0.0f) | (lambda.lo >= 1.0f) | (gamma.hi <= 0.0f) |
                        (gamma.lo >= 1.0f);
    *known = det_zero | (det_nonzero & (all_inside | all_outside));
    *crossing = det_zero | (det_nonzero & all_inside);
}

// Crossing parity for the whole rectangle: *known where all three edges are
// known; *odd is then the parity of their sum (the xor of the three).
static void classify_parity(polygons16 p, rects16 r, int16 *known, int16 *odd)
{
    int16 k0, k1, k2, c0, c1, c2;
    classify_edge(r, p.x0, p.y0, p.x1, p.y1, &k0, &c0);
    classify_edge(r, p.x1, p.y1, p.x2, p.y2, &k1, &c1);
    classify_edge(r, p.x2, p.y2, p.x0, p.y0, &k2, &c2);
    *known = k0 & k1 & k2;
    *odd = c0 ^ c1 ^ c2;
}

// The exact crossing test of the rules for 16 pixels, with the rules'
// operations, operands and order; det == 0 counts as a crossing.
static int16 pixels_cross(float16 a, float16 b, float p, float q, float r, float s)
{
    float16 det = ((float16)(FAR_X) - a) * (s - q) - (r - p) * ((float16)(FAR_Y) - b);
    float16 lambda = ((s - q) * (r - a) + (p - r) * (s - b)) / det;
    float16 gamma = ((b - (float16)(FAR_Y)) * (r - a) + ((float16)(FAR_X) - a) * (s - b)) / det;
    return (det == 0.0f) |
           ((0.0f < lambda) & (lambda < 1.0f) & (0.0f < gamma) & (gamma < 1.0f));
}

// The rectangle of the pixels with local linear ids first .. last of a
// group of `width` columns whose first pixel is (origin_x, origin_y). Rows
// that are not whole give the group's full width, a superset, which every
// test above allows.
static void pixel_rect(int first, int last, int width, int origin_x, int origin_y,
                       float *left, float *right, float *top, float *bottom)
{
    int first_row = first / width;
    int last_row = last / width;
    int x_low = first % width;
    int x_high = last % width;
    if (first_row != last_row) {
        x_low = 0;
        x_high = width - 1;
    }
    *left = origin_x + x_low;
    *right = origin_x + x_high;
    *top = origin_y + first_row;
    *bottom = origin_y + last_row;
}

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    // Survivors of phase 1 for the chunk, bit k of word w for polygon
    // chunk_first + 32 w + k; of phase 2 per block (word w of block b at
    // w * MAX_BLOCKS + b), with the polygons whose parity is known to be
    // odd for the whole block. A word is written by one work-item only.
    __local uint group_words[CHUNK_WORDS];
    __local uint block_words[CHUNK_WORDS * MAX_BLOCKS];
    __local uint odd_words[CHUNK_WORDS * MAX_BLOCKS];
    __local float block_left[MAX_BLOCKS];
    __local float block_right[MAX_BLOCKS];
    __local float block_top[MAX_BLOCKS];
    __local float block_bottom[MAX_BLOCKS];
    // The least z_pixel of each block's pixels after the last chunk.
    __local float block_lowest[MAX_BLOCKS];
    // z_pixel and frame_pixel of the round's pixels, by local linear id.
    __local float pixel_depth[ROUND_PIXELS];
    __local uint pixel_colour[ROUND_PIXELS];

    int id_x = get_global_id(0);
    int id_y = get_global_id(1);
    int group_width = get_local_size(0);
    int group_size = group_width * get_local_size(1);
    int me = get_local_id(1) * group_width + get_local_id(0);
    int origin_x = id_x - get_local_id(0);
    int origin_y = id_y - get_local_id(1);
    int blocks = (group_size + BLOCK_PIXELS - 1) / BLOCK_PIXELS;
    int rounds = (blocks + MAX_BLOCKS - 1) / MAX_BLOCKS;
    // Only a winning polygon divides in the rules; with no polygon nothing does.
    uint colour_step = polygon_count > 0 ? 0xFFFFFFFFu / (uint)polygon_count : 0u;
    float my_depth = 0.0f;
    uint my_colour = 0x22222222;

    for (int round = 0; round < rounds; round++) {
        int round_first = round * ROUND_PIXELS;
        int round_last = min(round_first + ROUND_PIXELS, group_size) - 1;
        int round_blocks = min(MAX_BLOCKS, blocks - round * MAX_BLOCKS);
        float group_left, group_right, group_top, group_bottom;
        pixel_rect(round_first, round_last, group_width, origin_x, origin_y,
                   &group_left, &group_right, &group_top, &group_bottom);

        for (int b = me; b < MAX_BLOCKS; b += group_size) {
            int first = round_first + b * BLOCK_PIXELS;
            int last = min(first + BLOCK_PIXELS - 1, round_last);
            if (b >= round_blocks) {
                first = last = round_first; // an unused block: masked in phase 2
            }
            float left, right, top, bottom;
            pixel_rect(first, last, group_width, origin_x, origin_y, &left, &right, &top, &bottom);
            block_left[b] = left;
            block_right[b] = right;
            block_top[b] = top;
            block_bottom[b] = bottom;
            block_lowest[b] = 0.0f;
        }
        for (int i = me; i < ROUND_PIXELS; i += group_size) {
            // Lanes past the group's last pixel start at +inf, which no depth
            // beats, so they never change and never lower a block's least depth.
            pixel_depth[i] = round_first + i <= round_last ? 0.0f : INFINITY;
            pixel_colour[i] = 0x22222222;
        }
        barrier(CLK_LOCAL_MEM_FENCE);

        for (int chunk_first = 0; chunk_first < polygon_count; chunk_first += CHUNK_POLYGONS) {
            int chunk_words = min(CHUNK_WORDS, (polygon_count - chunk_first + 31) / 32);

            // Phase 1: the chunk against the round's rectangle, 16 polygons
            // per vector. A polygon is dropped when its box misses the
            // rectangle, or when it is tame and no pixel of the rectangle can
            // compute a depth above the least z_pixel among them: z_pixel
            // only grows, so that least value bounds every pixel's z_pixel
            // when the polygon's turn comes, and the rules need z > z_pixel.
            for (int w = me; w < chunk_words; w += group_size) {
                rects16 group_rect;
                group_rect.left = (float16)(group_left);
                group_rect.right = (float16)(group_right);
                group_rect.top = (float16)(group_top);
                group_rect.bottom = (float16)(group_bottom);
                float lowest = INFINITY;
                for (int b = 0; b < round_blocks; b++) {
                    lowest = fmin(lowest, block_lowest[b]);
                }
                uint word = 0;
                for (int part = 0; part < 2; part++) {
                    int first = chunk_first + w * 32 + part * 16;
                    if (first >= polygon_count) {
                        break;
                    }
                    polygons16 p = gather_polygons(polygons, first, polygon_count);
                    float16 denominator = denominator_of(p);
                    int16 in_range = (int16)(first) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                              12, 13, 14, 15) < polygon_count;
                    int16 keep = in_range & box_meets(p, group_rect);
                    if (any16(keep)) {
                        int16 culled = tame(p, denominator) &
                                       (depth_top(p, denominator, group_rect) <= lowest);
                        keep &= ~culled;
                    }
                    word |= lane_bits(keep) << (part * 16);
                }
                group_words[w] = word;
            }
            barrier(CLK_LOCAL_MEM_FENCE);

            // Phase 2: each survivor against 16 blocks per vector. Dropped
            // for a block as in phase 1 against the block's own rectangle
            // and least depth, and also when the block's parity is known to
            // be even (every pixel outside). Known odd parity is recorded so
            // that phase 3 skips the crossing count.
            int sets = (round_blocks + 15) / 16;
            for (int item = me; item < sets * chunk_words; item += group_size) {
                int set = item / chunk_words;
                int w = item % chunk_words;
                int set_first = set * 16;
                rects16 rect;
                rect.left = vload16(0, block_left + set_first);
                rect.right = vload16(0, block_right + set_first);
                rect.top = vload16(0, block_top + set_first);
                rect.bottom = vload16(0, block_bottom + set_first);
                float16 lowest = vload16(0, block_lowest + set_first);
                int16 used = (int16)(set_first) +
                             (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) <
                             round_blocks;
                uint16 keep_words = (uint16)(0);
                uint16 odd_bits = (uint16)(0);
                uint bits = group_words[w];
                while (bits != 0) {
                    uint lowest_bit = bits & (0u - bits);
                    bits ^= lowest_bit;
                    int polygon = chunk_first + w * 32 + (31 - (int)clz(lowest_bit));
                    polygons16 p = broadcast_polygon(polygons, polygon);
                    int16 keep = used & box_meets(p, rect);
                    if (!any16(keep)) {
                        continue;
                    }
                    float16 denominator = denominator_of(p);
                    if (tame(p, denominator).s0) {
                        keep &= depth_top(p, denominator, rect) > lowest;
                        if (!any16(keep)) {
                            continue;
                        }
                        int16 known, odd;
                        classify_parity(p, rect, &known, &odd);
                        keep &= ~known | odd;
                        odd_bits |= as_uint16(keep & known & odd) & (uint16)(lowest_bit);
                    }
                    keep_words |= as_uint16(keep) & (uint16)(lowest_bit);
                }
                vstore16(keep_words, 0, block_words + w * MAX_BLOCKS + set_first);
                vstore16(odd_bits, 0, odd_words + w * MAX_BLOCKS + set_first);
            }
            barrier(CLK_LOCAL_MEM_FENCE);

            // Phase 3: the exact rules for the 16 pixels of a block, for the
            // block's survivors in index order. Every lane still makes the
            // box test and the depth test of its own pixel; the crossing
            // count is skipped only where phase 2 proved it odd.
            if (me < round_blocks) {
                int block_first = me * BLOCK_PIXELS;
                int16 lane = (int16)(round_first + block_first) +
                             (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                lane = min(lane, (int16)(group_size - 1));
                // Pixel coordinates converted to float, as the rules convert ids.
                float16 px = convert_float16((int16)(origin_x) + lane % group_width);
                float16 py = convert_float16((int16)(origin_y) + lane / group_width);
                float16 z_pixel = vload16(0, pixel_depth + block_first);
                uint16 frame_pixel = vload16(0, pixel_colour + block_first);
                for (int w = 0; w < chunk_words; w++) {
                    uint bits = block_words[w * MAX_BLOCKS + me];
                    uint odd = odd_words[w * MAX_BLOCKS + me];
                    while (bits != 0) {
                        uint lowest_bit = bits & (0u - bits);
                        bits ^= lowest_bit;
                        int polygon = chunk_first + w * 32 + (31 - (int)clz(lowest_bit));
                        __global const float *v = polygons + polygon * 9;
                        float x0 = v[0], y0 = v[1], z0 = v[2];
                        float x1 = v[3], y1 = v[4], z1 = v[5];
                        float x2 = v[6], y2 = v[7], z2 = v[8];
                        float smallest_x = fmin(x0, fmin(x1, x2));
                        float largest_x = fmax(x0, fmax(x1, x2));
                        float smallest_y = fmin(y0, fmin(y1, y2));
                        float largest_y = fmax(y0, fmax(y1, y2));
                        int16 take = (smallest_x <= px) & (px <= largest_x) &
                                     (smallest_y <= py) & (py <= largest_y);
                        if (!any16(take)) {
                            continue;
                        }
                        float denominator = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
                        float16 w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / denominator;
                        float16 w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / denominator;
                        float16 w2 = 1.0f - w0 - w1;
                        float16 z = w0 * z0 + w1 * z1 + w2 * z2;
                        z = fabs(z); // the rules negate z < 0; -0 and 0 compare alike below
                        // Strictly greater: on equal depth the earlier polygon
                        // keeps the pixel; a NaN depth never passes.
                        take &= z > z_pixel;
                        if (!any16(take)) {
                            continue;
                        }
                        if ((odd & lowest_bit) == 0) {
                            int16 crossings = pixels_cross(px, py, x0, y0, x1, y1) ^
                                              pixels_cross(px, py, x1, y1, x2, y2) ^
                                              pixels_cross(px, py, x2, y2, x0, y0);
                            take &= crossings;
                            if (!any16(take)) {
                                continue;
                            }
                        }
                        z_pixel = select(z_pixel, z, take);
                        frame_pixel = select(frame_pixel, (uint16)(colour_step * (uint)(polygon + 1)),
                                             take);
                    }
                }
                vstore16(z_pixel, 0, pixel_depth + block_first);
                vstore16(frame_pixel, 0, pixel_colour + block_first);
                float8 m8 = fmin(z_pixel.lo, z_pixel.hi);
                float4 m4 = fmin(m8.lo, m8.hi);
                float2 m2 = fmin(m4.lo, m4.hi);
                block_lowest[me] = fmin(m2.x, m2.y);
            }
            barrier(CLK_LOCAL_MEM_FENCE);
        }

        // Each work-item keeps its own pixel's result of the round.
        if (me >= round_first && me <= round_last) {
            my_depth = pixel_depth[me - round_first];
            my_colour = pixel_colour[me - round_first];
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }

    if (SHOW_Z_BUFFER == 0) {
        frame_buffer[id_y * WIDTH + id_x] = my_colour;
    } else {
        float norm_z = clamp(my_depth, 0.0f, 800.0f) / 800.0f;
        uint intensity = (uchar)(norm_z * 255.0f); // truncation toward zero
        frame_buffer[id_y * WIDTH + id_x] =
            0xFF000000u | intensity << 16 | intensity << 8 | intensity;
    }
}
