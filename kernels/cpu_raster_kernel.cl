// Raster kernel for CPU devices: the same frames as the library's per-pixel
// kernel, bit for bit, for any input, with far less work per pixel.
//
// The rules are those of the library's kernel: every pixel walks every
// polygon in index order and takes a polygon when its bounding box holds the
// pixel, its crossing count is odd and its depth z beats z_pixel strictly.
// So a pixel ends with the greatest depth that any polygon passing its box
// and crossing tests computes there (none below 0, and never a NaN, which
// fails every comparison), taken from the lowest-indexed polygon that
// computes it; with none, the background. That result does not depend on
// the order the polygons come in, as long as a tie in depth goes to the
// lower index. This kernel takes the polygons that can reach a part of the
// frame in the order of the greatest depth they can reach there, and stops
// where no remaining one can beat what the part's pixels already hold:
//
// - A work-group's tile has as many pixels as the group has work-items, as
//   close to square as the global size allows (a runtime's 200 x 1 groups
//   have 20 x 10 tiles), and the tiles cover the frame once. The tiles of
//   groups of 32 to 255 work-items are joined into regions of about
//   REGION_SIDE (80) pixels a side, spread evenly over the groups; the
//   other groups have nothing to do. A larger or smaller group's region is
//   its tile.
// - Level 1 screens every polygon once for the whole region: its box
//   against the region's rectangle, a vector of polygons at a time; for
//   those whose box meets it, packed into full vectors, a rigorous bound on
//   the depth it can reach where the region meets its box (from the depths
//   the rules compute at that rectangle's corners, and a bound on their
//   rounding: depth_bounds) against the region's floor; for those that
//   reach it, the crossing parity where that is provably even (every pixel
//   outside) or odd on the whole region (the rules' own float operations on
//   interval end points). A polygon proven to cover the whole region raises
//   the floor to the least depth it computes there: every pixel ends with
//   at least that. The survivors form the region's list, ordered by their
//   bound, greatest first.
// - Level 2 does the same for each sub-tile of the region (at most 4 x 4
//   blocks of 16 pixels), from the region's list: a polygon's bound over the
//   region bounds it over the sub-tile too, so once a listed bound is below
//   the sub-tile's threshold (its floor, or the least depth its pixels hold
//   after a batch was drawn), so is every later one. A polygon whose parity
//   is known to be odd on the region is odd on the sub-tile: it is not
//   tested again. The survivors form the sub-tile's list, ordered by their
//   bound over the sub-tile, and their values are copied into local memory
//   field by field.
// - Level 3, per block of 16 pixels (4 x 4, or 8 x 2 or 16 x 1 where the
//   region is flatter): the listed polygons are tested against the block's
//   rectangle a vector at a time (box, depth bound against the block's least
//   depth so far, and parity where it is provably even on the whole block),
//   and the exact rules run for the block's pixels in vector lanes for each
//   survivor, in list order, a tie going to the lower index; a polygon whose
//   parity is known to be odd on the block needs no crossing count. Once a
//   listed polygon's bound is below the block's least depth, so is every
//   later one, and the block is done.
// - A test drops a polygon for a rectangle only when it is proven that no
//   pixel of the rectangle would end with it under the rules (its box misses
//   the pixel, its crossing count is even, or its depth there is below a
//   depth the pixel holds or will end with), and every such cull is strict,
//   so that a polygon that would tie keeps its place; a parity is taken as
//   known only where the rules compute it at every pixel. So level 3
//   computes exactly what the rules compute. The lists have fixed
//   capacities: where a region's survivors would overflow its list, level 1
//   stops and its sub-tiles screen the polygons it did not reach
//   themselves; where a sub-tile's would, the list is drawn as a batch and
//   the screen goes on from there.
// - The region's first work-item does level 1; then the sub-tiles are drawn
//   one after another, as they share the group's local arrays, each by a
//   work-item of the group (a barrier between them). A CPU runtime runs a
//   group's work-items one after another on one thread, so nothing is lost
//   by it.
//
// SIMD must be written out, in vectors of LANES lanes: 16 where the
// processor has 512-bit registers, 8 otherwise (a 16-lane comparison's mask
// is packed into bytes and back on a 256-bit processor). Levels 1 and 2 put
// a polygon in each lane; level 3 a polygon in each lane for its block
// tests, and a pixel in each for the exact rules. Lane-wise arithmetic,
// comparisons, fmin, fmax and fabs are the same IEEE operations as their
// scalar forms.
//
// No vector wider than 128 bits crosses a function boundary: no builtin is
// called on one, and every helper that takes or fills one is inlined and
// takes it through a pointer. Where the processor has no register for a
// vector, a vector argument or result goes through memory and the compiler
// warns that this changes the ABI.
//
// Local arrays are static and hold one region's list and one sub-tile's
// list and pixels, whatever the group's shape: every shape is correct, 1 x 1
// included, and a work-item keeps only a few scalars across the barriers.

// For the benchmark only, two build options (the program never sets them):
// STAGE_FIGURES makes a region write figure k of its drawing, tagged with k
// in the top four bits, at its k-th pixel in row order, and 0xF0000000 at
// its other pixels (FIGURE_*); STOP_AFTER=n leaves out all work after step
// n of a frame (1: level 1's box test, 2: level 1, 3: level 2's box test
// and bound, 4: level 2 with its lists sorted and copied), so that the time
// of each step is the difference between two builds; frames are then not
// what the rules draw.
#ifdef STAGE_FIGURES
#define FIGURE(statement) statement
#else
#define FIGURE(statement)
#endif
#ifndef STOP_AFTER
#define STOP_AFTER 5
#endif
// The figures of a region, summed over its sub-tiles and blocks.
#define FIGURE_REGION_BOX 0      // polygons whose box meets the region
#define FIGURE_REGION_STAGED 1   // of them, depth bound reaching the region's threshold
#define FIGURE_REGION_LISTED 2   // of them, in the region's list after parity and floor
#define FIGURE_REGION_FULL 3     // 1 where the region's list could not hold them all
#define FIGURE_SUB_TILES 4       // sub-tiles
#define FIGURE_SUB_SCREENED 5    // polygons screened for a sub-tile
#define FIGURE_SUB_BOX 6         // of them, box meeting the sub-tile
#define FIGURE_SUB_STAGED 7      // of them, depth bound reaching the sub-tile's threshold
#define FIGURE_SUB_LISTED 8      // of them, listed after parity and floor
#define FIGURE_SUB_BATCHES 9     // batches drawn
#define FIGURE_BLOCKS 10         // blocks
#define FIGURE_BLOCK_TESTS 11    // listed polygons tested against a block
#define FIGURE_EXACT 12          // pixel-polygon pairs given the exact rules
#define FIGURE_CROSSING 13       // of them, with the crossing count (some depth wins)
#define FIGURE_CHANGED 14        // pixels that change
#define FIGURES 15

// Every device must evaluate a*b+c with two roundings, as written, so that
// frames are bit-identical across devices and with the host reference.
#pragma OPENCL FP_CONTRACT OFF

// The vectors' width, and their types; a build option may ask for either.
#ifndef LANES
#ifdef __AVX512F__
#define LANES 16
#else
#define LANES 8
#endif
#endif
#if LANES == 16
typedef float16 lane_float;
typedef int16 lane_int;
#define AS_LANE_FLOAT(x) as_float16(x)
#define AS_LANE_UINT(x) as_uint16(x)
#define LANE_NUMBERS (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)
#define LANE_WEIGHTS \
    (int16)(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768)
#define EACH_LANE(F) \
    F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), \
        F(14), F(15)
#else
typedef float8 lane_float;
typedef int8 lane_int;
#define AS_LANE_FLOAT(x) as_float8(x)
#define AS_LANE_UINT(x) as_uint8(x)
#define LANE_NUMBERS (int8)(0, 1, 2, 3, 4, 5, 6, 7)
#define LANE_WEIGHTS (int8)(1, 2, 4, 8, 16, 32, 64, 128)
#define EACH_LANE(F) F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)
#endif

#define MAX_LANES 16
#define BLOCK_PIXELS 16
// The pixel vectors of a block.
#define BLOCK_VECTORS (BLOCK_PIXELS / LANES)
// A sub-tile is at most SUB_TILE_BLOCKS x SUB_TILE_BLOCKS blocks.
#define SUB_TILE_BLOCKS 4
#define SUB_TILE_PIXELS (SUB_TILE_BLOCKS * SUB_TILE_BLOCKS * BLOCK_PIXELS)
// The tiles of groups of JOIN_FROM to JOIN_BELOW - 1 work-items are joined
// into regions of about REGION_SIDE pixels a side (at most 25 sub-tiles, one
// for each of 25 work-items); another group's tile is its region.
#define JOIN_FROM 32
#define JOIN_BELOW 256
#define REGION_SIDE 80
#define REGION_CAPACITY 3072
#define LIST_CAPACITY 384
// The region's list is sorted through the space of a sub-tile's field
// copy, which it needs only after: a spare entry each, and 256 counts.
#if REGION_CAPACITY + 256 > 9 * LIST_CAPACITY
#error "the field copy cannot hold the region list's sort"
#endif
// A screening step adds at most 2 * LANES entries to a list (a vector's
// polygons that no parity test needs, and a parity test's); the last steps
// of a screen, which test what waits in the stages, 3 * LANES more.
#define SCREEN_MARGIN (5 * LANES)

// A list entry is a polygon index, with this bit set where the polygon's
// crossing count is known to be odd at every pixel of the list's rectangle
// (and so of every rectangle inside it): a later parity test would learn
// nothing, and the exact rules need not count its crossings.
#define KNOWN_ODD ((int)0x80000000u)
#define POLYGON_OF(entry) ((entry) & 0x7FFFFFFF)
// A region's list packs its bound into the entry: bits 30 .. 16 hold the
// upper half of the bound's bits, rounded up (a bound is +0, a positive
// float or +inf, so its sign bit is clear and a half of bits is again such
// a float, no smaller than the bound), and bits 15 .. 0 the polygon's
// index; level 1 lists only the first REGION_POLYGONS polygons.
#define REGION_POLYGONS 65536
#define PACKED_ENTRY(entry) ((entry) & (KNOWN_ODD | (REGION_POLYGONS - 1)))
#define PACKED_BOUND(packed) as_float((packed) & 0x7FFF0000)

// The far point of every pixel's crossing segment.
#define FAR_X 10000.0f
#define FAR_Y 100000.0f

// Every helper below is inlined, so that no record or vector it takes
// through a pointer stays in memory.
#define INLINE static inline __attribute__((always_inline))
// But for those that hold the bulk of the kernel and take no vector (level
// 1, a sub-tile, and the screens' three steps, which each have several
// callers): PoCL compiles the kernel's body into each of its work-group
// launchers (three copies on PoCL 3.1, each optimized and compiled to
// machine code again), and an inlined helper once for every call, but a
// function that is not inlined once. They are not static, so that no
// interprocedural pass puts the local arrays' addresses into them: PoCL
// makes the kernel's local arrays arguments of the kernel alone, and
// crashes on a function that names one.
// clang marks a function with the widest vector its arguments and calls
// need (128 bits here), and the code generator splits wider vectors in two
// where the processor prefers 256-bit ones (PoCL's skylake-avx512); PoCL's
// launchers carry no such mark, so these ask for 512, where the compiler
// knows the mark (another would warn of it in the build log).
#if defined(__has_attribute)
#if __has_attribute(min_vector_width)
#define NOT_INLINED __attribute__((noinline, min_vector_width(512)))
#endif
#endif
#ifndef NOT_INLINED
#define NOT_INLINED __attribute__((noinline))
#endif

// Lane-wise fabs with the builtin's result: the sign bit cleared.
#define VABS(a) AS_LANE_FLOAT(AS_LANE_UINT(a) & (0x7FFFFFFFu))

// Nine values of a vector of polygons, lane by lane.
typedef struct {
    lane_float x0, y0, z0, x1, y1, z1, x2, y2, z2;
} lane_polygons;

// A vector of pixel rectangles (or one broadcast): left <= x <= right,
// top <= y <= bottom.
typedef struct {
    lane_float left, right, top, bottom;
} lane_rects;

// The interval tests, for a vector of polygons.
typedef lane_float lanes_t;
typedef lane_int mask_t;
#define LANE_MASK(m) (m)
#define LANE_ABS(x) VABS(x)
#include "interval_bounds.cl"

// No mask here is ever complemented as a vector (~m): Oclgrind 21.10 gets
// the complement of a vector comparison wrong (an xor of a vector of
// booleans with all true). What a mask rules out is taken off its lane
// bits instead (lane_bits below), and the parity test of the included
// intervals, which complements one, has a copy here that does not.

// The OR and the least and greatest lane of a vector, as a tree of
// halves: PoCL turns any() into a serial chain of lane tests.
#if LANES == 16
#define FOLD(v, op, name) \
    int8 name##8 = op((v).lo, (v).hi); \
    int4 name##4 = op((name##8).lo, (name##8).hi); \
    int2 name##2 = op((name##4).lo, (name##4).hi)
#define FOLD_FLOAT(v, op, name) \
    float8 name##8 = op((v).lo, (v).hi); \
    float4 name##4 = op((name##8).lo, (name##8).hi); \
    float2 name##2 = op((name##4).lo, (name##4).hi)
#else
#define FOLD(v, op, name) \
    int4 name##4 = op((v).lo, (v).hi); \
    int2 name##2 = op((name##4).lo, (name##4).hi)
#define FOLD_FLOAT(v, op, name) \
    float4 name##4 = op((v).lo, (v).hi); \
    float2 name##2 = op((name##4).lo, (name##4).hi)
#endif
#define OR(a, b) ((a) | (b))
// No depth is a NaN (a NaN never wins), so plain comparisons are fmin and
// fmax here.
#define LESSER(a, b) ((a) < (b) ? (a) : (b))
#define GREATER(a, b) ((a) > (b) ? (a) : (b))

// 1 when any lane of the mask m is set.
INLINE int any_lane(const lane_int *m)
{
    FOLD(*m, OR, folded);
    return (folded2.x | folded2.y) != 0;
}

// Bit k set where lane k of mask m is set.
INLINE uint lane_bits(const lane_int *m)
{
    lane_int bits = *m & LANE_WEIGHTS;
    FOLD(bits, OR, folded);
    return (uint)(folded2.x | folded2.y);
}

// The lowest set bit of a non-zero `bits`, cleared; returns its number.
INLINE int take_lowest_bit(uint *bits)
{
    uint lowest_bit = *bits & (0u - *bits);
    *bits ^= lowest_bit;
    return 31 - (int)clz(lowest_bit);
}

// Lane k set for k < count.
INLINE void lanes_below(int count, lane_int *m)
{
    *m = LANE_NUMBERS < (lane_int)(count);
}

// The greatest lane of depths v among those set in mask m, or 0 where none
// is.
INLINE float masked_max(const lane_float *v, const lane_int *m)
{
    lane_float x = *m ? *v : (lane_float)(0.0f);
    FOLD_FLOAT(x, GREATER, folded);
    return GREATER(folded2.x, folded2.y);
}

// The least lane of a vector of depths.
INLINE float least_lane(const lane_float *z)
{
    FOLD_FLOAT(*z, LESSER, folded);
    return LESSER(folded2.x, folded2.y);
}

// Value `value` of records first .. first + LANES - 1, one per lane;
// records past `last` repeat it (their lanes are masked by the caller).
INLINE void gather_value(__global const float *polygons, int first, int last, int value,
                         lane_float *lanes)
{
    __global const float *v = polygons + value;
#define RECORD(k) v[min(first + k, last) * 9]
    *lanes = (lane_float)(EACH_LANE(RECORD));
#undef RECORD
}

// The first eight values of eight records, one value per field.
typedef struct {
    float8 x0, y0, z0, x1, y1, z1, x2, y2;
} records8;

// The first eight values of the eight records at q0 .. q7, transposed:
// field c holds value c of the eight records. Each record's values come in
// two four-wide loads (a float4 fits a register on every x86-64 processor,
// so vload4 returns it in one), then three steps of pairwise interleaves,
// as in the library's kernel; plain data movement, no arithmetic.
INLINE void transpose_records8(__global const float *q0, __global const float *q1,
                               __global const float *q2, __global const float *q3,
                               __global const float *q4, __global const float *q5,
                               __global const float *q6, __global const float *q7,
                               records8 *r)
{
#define LOAD8(q) (float8)(vload4(0, q), vload4(0, (q) + 4))
    float8 r0 = LOAD8(q0);
    float8 r1 = LOAD8(q1);
    float8 r2 = LOAD8(q2);
    float8 r3 = LOAD8(q3);
    float8 r4 = LOAD8(q4);
    float8 r5 = LOAD8(q5);
    float8 r6 = LOAD8(q6);
    float8 r7 = LOAD8(q7);
#undef LOAD8
    float8 a01 = (float8)(r0.s0, r1.s0, r0.s1, r1.s1, r0.s4, r1.s4, r0.s5, r1.s5);
    float8 b01 = (float8)(r0.s2, r1.s2, r0.s3, r1.s3, r0.s6, r1.s6, r0.s7, r1.s7);
    float8 a23 = (float8)(r2.s0, r3.s0, r2.s1, r3.s1, r2.s4, r3.s4, r2.s5, r3.s5);
    float8 b23 = (float8)(r2.s2, r3.s2, r2.s3, r3.s3, r2.s6, r3.s6, r2.s7, r3.s7);
    float8 a45 = (float8)(r4.s0, r5.s0, r4.s1, r5.s1, r4.s4, r5.s4, r4.s5, r5.s5);
    float8 b45 = (float8)(r4.s2, r5.s2, r4.s3, r5.s3, r4.s6, r5.s6, r4.s7, r5.s7);
    float8 a67 = (float8)(r6.s0, r7.s0, r6.s1, r7.s1, r6.s4, r7.s4, r6.s5, r7.s5);
    float8 b67 = (float8)(r6.s2, r7.s2, r6.s3, r7.s3, r6.s6, r7.s6, r6.s7, r7.s7);
    float8 c04 = (float8)(a01.s01, a23.s01, a01.s45, a23.s45);
    float8 c15 = (float8)(a01.s23, a23.s23, a01.s67, a23.s67);
    float8 c26 = (float8)(b01.s01, b23.s01, b01.s45, b23.s45);
    float8 c37 = (float8)(b01.s23, b23.s23, b01.s67, b23.s67);
    float8 d04 = (float8)(a45.s01, a67.s01, a45.s45, a67.s45);
    float8 d15 = (float8)(a45.s23, a67.s23, a45.s67, a67.s67);
    float8 d26 = (float8)(b45.s01, b67.s01, b45.s45, b67.s45);
    float8 d37 = (float8)(b45.s23, b67.s23, b45.s67, b67.s67);
    r->x0 = (float8)(c04.lo, d04.lo);
    r->y0 = (float8)(c15.lo, d15.lo);
    r->z0 = (float8)(c26.lo, d26.lo);
    r->x1 = (float8)(c37.lo, d37.lo);
    r->y1 = (float8)(c04.hi, d04.hi);
    r->z1 = (float8)(c15.hi, d15.hi);
    r->x2 = (float8)(c26.hi, d26.hi);
    r->y2 = (float8)(c37.hi, d37.hi);
}

// The eight consecutive records at v, transposed.
#define TRANSPOSE_RUN(v, r) \
    transpose_records8(v, (v) + 9, (v) + 18, (v) + 27, (v) + 36, (v) + 45, (v) + 54, (v) + 63, r)

// The six coordinates of polygons first .. first + LANES - 1 of `count`
// (lanes past the last repeat it), all that the box test reads; the depths
// are left out.
INLINE void gather_coordinates(__global const float *polygons, int first, int count,
                               lane_polygons *p)
{
    if (first + LANES <= count) {
        __global const float *v = polygons + first * 9;
        records8 a;
        TRANSPOSE_RUN(v, &a);
#if LANES == 16
        records8 b;
        TRANSPOSE_RUN(v + 72, &b);
        p->x0 = (float16)(a.x0, b.x0);
        p->y0 = (float16)(a.y0, b.y0);
        p->x1 = (float16)(a.x1, b.x1);
        p->y1 = (float16)(a.y1, b.y1);
        p->x2 = (float16)(a.x2, b.x2);
        p->y2 = (float16)(a.y2, b.y2);
#else
        p->x0 = a.x0;
        p->y0 = a.y0;
        p->x1 = a.x1;
        p->y1 = a.y1;
        p->x2 = a.x2;
        p->y2 = a.y2;
#endif
        return;
    }
    gather_value(polygons, first, count - 1, 0, &p->x0);
    gather_value(polygons, first, count - 1, 1, &p->y0);
    gather_value(polygons, first, count - 1, 3, &p->x1);
    gather_value(polygons, first, count - 1, 4, &p->y1);
    gather_value(polygons, first, count - 1, 6, &p->x2);
    gather_value(polygons, first, count - 1, 7, &p->y2);
}

// The polygons of the first `count` (at most LANES) list entries, one per
// lane; lanes from `count` on repeat the last one (the caller masks them).
INLINE void gather_listed(__global const float *polygons, __local const int *listed, int count,
                          lane_polygons *p)
{
#define RECORD_OF(k) __global const float *q##k = \
    polygons + POLYGON_OF(listed[min(k, count - 1)]) * 9
    RECORD_OF(0); RECORD_OF(1); RECORD_OF(2); RECORD_OF(3);
    RECORD_OF(4); RECORD_OF(5); RECORD_OF(6); RECORD_OF(7);
    records8 a;
    transpose_records8(q0, q1, q2, q3, q4, q5, q6, q7, &a);
#if LANES == 16
    RECORD_OF(8); RECORD_OF(9); RECORD_OF(10); RECORD_OF(11);
    RECORD_OF(12); RECORD_OF(13); RECORD_OF(14); RECORD_OF(15);
    records8 b;
    transpose_records8(q8, q9, q10, q11, q12, q13, q14, q15, &b);
#define JOIN(field) (float16)(a.field, b.field)
#else
#define JOIN(field) a.field
#endif
#undef RECORD_OF
    p->x0 = JOIN(x0);
    p->y0 = JOIN(y0);
    p->z0 = JOIN(z0);
    p->x1 = JOIN(x1);
    p->y1 = JOIN(y1);
    p->z1 = JOIN(z1);
    p->x2 = JOIN(x2);
    p->y2 = JOIN(y2);
#undef JOIN
#define DEPTH(k) q##k[8]
    p->z2 = (lane_float)(EACH_LANE(DEPTH));
#undef DEPTH
}

// The rules' denominator, with their operations and order.
INLINE void denominator_of(const lane_polygons *p, lane_float *denominator)
{
    *denominator = (p->y1 - p->y2) * (p->x0 - p->x2) + (p->x2 - p->x1) * (p->y0 - p->y2);
}

// The exact crossing test of the rules for a vector of pixels, with the
// rules' operations, operands and order; det == 0 counts as a crossing.
INLINE void pixels_cross(const lane_float *a_in, const lane_float *b_in, float p, float q,
                         float r, float s, lane_int *cross)
{
    lane_float a = *a_in, b = *b_in;
    lane_float det = ((lane_float)(FAR_X) - a) * (s - q) - (r - p) * ((lane_float)(FAR_Y) - b);
    lane_float lambda = ((s - q) * (r - a) + (p - r) * (s - b)) / det;
    lane_float gamma =
        ((b - (lane_float)(FAR_Y)) * (r - a) + ((lane_float)(FAR_X) - a) * (s - b)) / det;
    *cross = (det == 0.0f) |
             ((0.0f < lambda) & (lambda < 1.0f) & (0.0f < gamma) & (gamma < 1.0f));
}

// The greatest and the least |z| that the rules can compute at any pixel
// of the rectangle, for a tame polygon, from the depths the rules compute at
// its four corners. With the rules' own differences a = y1 - y2, b = x2 - x1,
// c = y2 - y0, d = x0 - x2 and denominator D (floats, as the rules compute
// them), the exact Z(X, Y) = W0 z0 + W1 z1 + (1 - W0 - W1) z2 with
// W0 = (a (X - x2) + b (Y - y2)) / D and W1 = (c (X - x2) + d (Y - y2)) / D
// is affine in (X, Y), so over the rectangle it lies between its values at
// the corners; no step of this bound needs a monotone division. With
// e = 2^-24, t = 2^-126, Zmax = max |z_i|, M0 = (|a| |X - x2| + |b| |Y - y2|)
// / |D| and M1 the same with c and d, the rules' float z at any pixel is
// within Delta = 16.02 e Zmax (|w0| + |w1| + |w2| + 1 + M0 + M1) + 4 t Zmax
// of Z: a numerator's difference, product and sum round it by at most
// 3e M0 |D|, and the division, which OpenCL allows 2.5 ulps (at most
// 5e |quotient| + t, interval_bounds.cl), adds 5e M0 + t, so |w0 - W0| <=
// 8.01e M0 + t and likewise w1; w2's two operations add e (1 + |w0|) +
// 1.001e |w2|, and the depth's three products and two sums at most
// 3.001e Zmax (|w0| + |w1| + |w2|), where the weights' errors count twice
// (once in w2). Bounding the weights at any pixel by their corners'
// (|w| <= max |w(corner)| + 2 (8.01e M + t)) and M0 + M1 by its value at the
// farthest corner, of which the computed m (its products, sums and
// division) is at least (1 - 10.1e) times, less t, every pixel's and every
// corner's z is within
// Delta* = 16.1e Zmax S + 2^-38 of Z there, S = (sum of the corner
// weights' magnitudes) + 1 + m, the last term for t and for results and
// operands a device flushes to zero, below 2^-38 in all here. So every
// pixel's z lies within [min z(corner) - 2 Delta*, max z(corner) + 2 Delta*].
// The margin, 3 (2^-20 Zmax S + 2^-30) = 48e Zmax S + 3 2^-30 less its own
// rounding (under 0.01e Zmax S), exceeds 2 Delta* = 32.2e Zmax S + 2^-37 and
// the rounding of z_high + margin (at most 1.1e Zmax S), so the rounded ends
// keep outside the interval; with a correctly rounded division 2 Delta*
// would be 16.2e Zmax S. The magnitudes of a tame polygon keep every value
// here finite.
INLINE void depth_bounds(const lane_polygons *p, const lane_float *denominator,
                         const lane_rects *r, lane_float *top, lane_float *bottom)
{
    lane_float den = *denominator;
    lane_float a = p->y1 - p->y2, b = p->x2 - p->x1, c = p->y2 - p->y0, d = p->x0 - p->x2;
    // Only pixels inside the polygon's box can take it: the rectangle is
    // cut to the box (the box meets it), whose corners need not be pixels.
    lane_float left = IMAX(r->left, IMIN(p->x0, IMIN(p->x1, p->x2)));
    lane_float right = IMIN(r->right, IMAX(p->x0, IMAX(p->x1, p->x2)));
    lane_float top_y = IMAX(r->top, IMIN(p->y0, IMIN(p->y1, p->y2)));
    lane_float bottom_y = IMIN(r->bottom, IMAX(p->y0, IMAX(p->y1, p->y2)));
    lane_float dx_left = left - p->x2, dx_right = right - p->x2;
    lane_float dy_top = top_y - p->y2, dy_bottom = bottom_y - p->y2;
    lane_float z_high = (lane_float)(-INFINITY), z_low = (lane_float)(INFINITY);
    lane_float w0_far = (lane_float)(0.0f), w1_far = w0_far, w2_far = w0_far;
    // The rules' weights and depth at a corner, with their operations and
    // order; the corners' weights bound the weights' magnitudes.
#define CORNER(dx, dy) \
    { \
        lane_float w0 = (a * (dx) + b * (dy)) / den; \
        lane_float w1 = (c * (dx) + d * (dy)) / den; \
        lane_float w2 = 1.0f - w0 - w1; \
        lane_float z = w0 * p->z0 + w1 * p->z1 + w2 * p->z2; \
        z_high = IMAX(z_high, z); \
        z_low = IMIN(z_low, z); \
        w0_far = IMAX(w0_far, VABS(w0)); \
        w1_far = IMAX(w1_far, VABS(w1)); \
        w2_far = IMAX(w2_far, VABS(w2)); \
    }
    CORNER(dx_left, dy_top)
    CORNER(dx_right, dy_top)
    CORNER(dx_left, dy_bottom)
    CORNER(dx_right, dy_bottom)
#undef CORNER
    lane_float dx_far = IMAX(VABS(dx_left), VABS(dx_right));
    lane_float dy_far = IMAX(VABS(dy_top), VABS(dy_bottom));
    lane_float m = (VABS(a) * dx_far + VABS(b) * dy_far + VABS(c) * dx_far + VABS(d) * dy_far) /
                   VABS(den);
    lane_float z_far = IMAX(VABS(p->z0), IMAX(VABS(p->z1), VABS(p->z2)));
    lane_float margin =
        (z_far * (w0_far + w1_far + w2_far + 1.0f + m) * 0x1p-20f + 0x1p-30f) * 3.0f;
    lane_float high = z_high + margin;
    lane_float low = z_low - margin;
    // |z| <= max(|low|, |high|) for z in [low, high]; |z| >= low where
    // low >= 0, >= -high where high <= 0, and >= 0 where the interval holds 0.
    *top = IMAX(VABS(low), VABS(high));
    *bottom = low > 0.0f ? low : (high < 0.0f ? -high : (lane_float)(0.0f));
}

// Set in *even where the crossing count is known to be even at every pixel
// of the rectangle, in *odd where it is known to be odd: known_parity's
// decision, with its sum's parity bit tested both ways instead of
// complemented.
INLINE void parity_known(const lane_polygons *p, const lane_rects *r, lane_int *even,
                         lane_int *odd)
{
    lane_int e0, e1, e2;
    classify_edge(r, &p->x0, &p->y0, &p->x1, &p->y1, &e0);
    classify_edge(r, &p->x1, &p->y1, &p->x2, &p->y2, &e1);
    classify_edge(r, &p->x2, &p->y2, &p->x0, &p->y0, &e2);
    lane_int known = (e0 != 0) & (e1 != 0) & (e2 != 0);
    lane_int crossings = e0 ^ e1 ^ e2;
    *even = known & ((crossings & 2) == 0);
    *odd = known & ((crossings & 2) != 0);
}

// A rectangle of pixels, first and last column and row, inclusive.
typedef struct {
    int left, right, top, bottom;
} pixel_area;

// The rectangle as the rules see its pixels: coordinates converted to
// float, as the rules convert ids, in every lane.
INLINE void area_rects(const pixel_area *a, lane_rects *r)
{
    r->left = (lane_float)((float)a->left);
    r->right = (lane_float)((float)a->right);
    r->top = (lane_float)((float)a->top);
    r->bottom = (lane_float)((float)a->bottom);
}

// A list of polygons being screened for a rectangle, and the screen's
// state. The arrays are in local memory; `box_index` holds polygons whose
// box meets the rectangle and `stage_*` tame ones whose bound reaches the
// threshold, each waiting for a vector of their kind to be tested together
// (2 * LANES entries each).
typedef struct {
    __local int *index;   // the list's entries
    __local float *top;   // and their depth bounds over the rectangle, unless packed
    int packed;           // whether the bounds are packed into the entries
    int listed;
    int boxed;
    int staged;
    float floor;          // every pixel of the rectangle ends with at least this depth
    __local int *box_index;
    __local int *stage_index;
    __local float *stage_top;
    __local float *stage_bottom;
    __local float *bounds; // 2 * LANES floats, a vector's lanes on their way to the stage
#ifdef STAGE_FIGURES
    uint boxes, reaching, screened;
#endif
#if STOP_AFTER < 5
    uint sink; // what a truncated build computes, so that it is not optimized away
#endif
} screen;

// Appends an entry and its bound to the list.
INLINE void list_append(screen *s, int entry, float top)
{
    if (s->packed) {
        // The upper half of the bound's bits, rounded up: +inf stays +inf.
        uint upper = (as_uint(top) + 0xFFFFu) >> 16;
        s->index[s->listed] = (entry & KNOWN_ODD) | (int)(upper << 16) | POLYGON_OF(entry);
    } else {
        s->index[s->listed] = entry;
        s->top[s->listed] = top;
    }
    s->listed++;
}

// The bound of list entry i.
INLINE float list_bound(const screen *s, int i)
{
    return s->packed ? PACKED_BOUND(s->index[i]) : s->top[i];
}

// Leaves out of the list what the floor has overtaken since it joined.
INLINE void drop_below_floor(screen *s)
{
    float floor = s->floor;
    int kept = 0;
    for (int i = 0; i < s->listed; i++) {
        if (!(list_bound(s, i) < floor)) {
            s->index[kept] = s->index[i];
            if (!s->packed) {
                s->top[kept] = s->top[i];
            }
            kept++;
        }
    }
    s->listed = kept;
}

// The parity test of the first `count` (at most LANES) staged polygons,
// decided for the whole rectangle where that is provable. A polygon whose
// parity is known to be even at every pixel (every pixel outside) is
// dropped. One that provably covers every pixel (its box holds the
// rectangle and its parity is known to be odd) raises the floor to its
// least depth there: each pixel then ends with at least that depth, and a
// polygon whose depth is below it at a pixel cannot be what that pixel ends
// with. The others join the list unless their bound is below the floor,
// marked where their parity is known to be odd. The rest of the stage moves
// down.
NOT_INLINED void test_staged(__global const float *polygons, const pixel_area *area, int count,
                             screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_listed(polygons, s->stage_index, count, &p);
    lane_int used, even, odd, contains;
    lanes_below(count, &used);
    parity_known(&p, &rect, &even, &odd);
    box_contains(&p, &rect, &contains);
    lane_int covers = used & odd & contains;
    lane_float bottom = *(__local const lane_float *)s->stage_bottom;
    float floor = fmax(s->floor, masked_max(&bottom, &covers));
    s->floor = floor;
    uint keep = lane_bits(&used) & ~lane_bits(&even);
    uint known_odd = lane_bits(&odd);
    while (keep != 0) {
        int k = take_lowest_bit(&keep);
        if (!(s->stage_top[k] < floor)) {
            list_append(s, s->stage_index[k] | ((known_odd >> k) & 1 ? KNOWN_ODD : 0),
                        s->stage_top[k]);
        }
    }
    int rest = s->staged - count;
    for (int i = 0; i < rest; i++) {
        s->stage_index[i] = s->stage_index[count + i];
        s->stage_top[i] = s->stage_top[count + i];
        s->stage_bottom[i] = s->stage_bottom[count + i];
    }
    s->staged = rest;
}

// The bound test of the first `count` (at most LANES) entries at `entries`
// (aligned to a vector) against the rectangle: a polygon is dropped when
// its box misses the rectangle, or when it is tame and no pixel of the
// rectangle can compute a depth of `threshold` or more (the floor, or the
// least depth the pixels hold: both bound what every pixel ends with).
// Polygons that are not tame join the list at once, with an infinite bound
// (no bound applies to them). Tame ones are staged for the parity test,
// with their bounds, unless their parity is known to be odd on a rectangle
// that holds this one: those join the list, still marked, and raise the
// floor where their box holds the rectangle.
NOT_INLINED void screen_bounds(__global const float *polygons, __local const int *entries,
                               int count, const pixel_area *area, float threshold, screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_listed(polygons, entries, count, &p);
    lane_int keep, used;
    box_meets(&p, &rect, &keep);
    lanes_below(count, &used);
    keep &= used;
    uint kept = lane_bits(&keep);
    FIGURE(s->boxes += popcount(kept));
    if (kept == 0) {
        return;
    }
    lane_float denominator, top, bottom;
    lane_int tamed;
    denominator_of(&p, &denominator);
    tame(&p, &denominator, &tamed);
    depth_bounds(&p, &denominator, &rect, &top, &bottom);
    // A tame polygon's bound is never a NaN.
    lane_int reaching = keep & tamed & (top >= threshold);
    lane_int marked = reaching & (*(__local const lane_int *)entries < (lane_int)(0));
    uint untame = kept & ~lane_bits(&tamed);
    uint odd = lane_bits(&marked);
    uint open = lane_bits(&reaching) & ~odd;
    FIGURE(s->reaching += popcount(untame | odd | open));
    if (odd != 0) {
        lane_int contains;
        box_contains(&p, &rect, &contains);
        lane_int covers = marked & contains;
        s->floor = fmax(s->floor, masked_max(&bottom, &covers));
    }
    // Lane by lane through local memory: a vector lane picked by a variable
    // would make the compiler put the vector in private memory.
    *(__local lane_float *)s->bounds = top;
    *(__local lane_float *)(s->bounds + LANES) = bottom;
    uint bits = untame;
    while (bits != 0) {
        list_append(s, entries[take_lowest_bit(&bits)], INFINITY);
    }
    bits = odd;
    while (bits != 0) {
        int k = take_lowest_bit(&bits);
        if (!(s->bounds[k] < s->floor)) {
            list_append(s, entries[k], s->bounds[k]);
        }
    }
    bits = open;
    int staged = s->staged;
    while (bits != 0) {
        int k = take_lowest_bit(&bits);
        s->stage_index[staged] = entries[k];
        s->stage_top[staged] = s->bounds[k];
        s->stage_bottom[staged] = s->bounds[LANES + k];
        staged++;
    }
    s->staged = staged;
}

// Polygons first .. first + LANES - 1 (those below count) against the
// rectangle's box: those whose box meets it wait in the box stage, and
// every vector of them goes through the bound test. What this cheap test
// drops costs no bound.
NOT_INLINED void screen_boxes(__global const float *polygons, int first, int count,
                              const pixel_area *area, float threshold, screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_coordinates(polygons, first, count, &p);
    lane_int keep, used;
    box_meets(&p, &rect, &keep);
    lanes_below(count - first, &used);
    keep &= used;
    uint bits = lane_bits(&keep);
#if STOP_AFTER < 2
    s->sink += bits;
    bits = 0;
#endif
    int boxed = s->boxed;
    while (bits != 0) {
        s->box_index[boxed] = first + take_lowest_bit(&bits);
        boxed++;
    }
    s->boxed = boxed;
    if (boxed >= LANES) {
        screen_bounds(polygons, s->box_index, LANES, area, threshold, s);
        for (int i = 0; i < boxed - LANES; i++) {
            s->box_index[i] = s->box_index[LANES + i];
        }
        s->boxed = boxed - LANES;
    }
}

// Tests what waits in the stages and leaves them empty, then leaves out of
// the list what the floor has overtaken.
INLINE void finish_screen(__global const float *polygons, const pixel_area *area,
                          float threshold, screen *s)
{
    if (s->boxed > 0) {
        screen_bounds(polygons, s->box_index, s->boxed, area, threshold, s);
        s->boxed = 0;
    }
    while (s->staged > 0) {
        test_staged(polygons, area, min(s->staged, LANES), s);
    }
    drop_below_floor(s);
}

// A screen for a list at `index` (packed: a region's list), empty, with
// the given stage arrays.
INLINE void start_screen(__local int *index, int packed, __local int *box_index,
                         __local int *stage_index, __local float *stage_top,
                         __local float *stage_bottom, __local float *lanes, screen *s)
{
    s->index = index;
    s->top = 0;
    s->packed = packed;
    s->listed = 0;
    s->boxed = 0;
    s->staged = 0;
    s->floor = 0.0f;
    s->box_index = box_index;
    s->stage_index = stage_index;
    s->stage_top = stage_top;
    s->stage_bottom = stage_bottom;
    s->bounds = lanes;
    FIGURE(s->boxes = 0);
    FIGURE(s->reaching = 0);
    FIGURE(s->screened = 0);
#if STOP_AFTER < 5
    s->sink = 0;
#endif
}

// A radix sort's 256 digit counts, cleared before a pass.
INLINE void clear_digit_counts(__local int *digit_start)
{
    for (int d = 0; d < 256; d++) {
        digit_start[d] = 0;
    }
}

// A radix sort's 256 digit counts turned into each digit's first place.
INLINE void counts_to_first_places(__local int *digit_start)
{
    int start = 0;
    for (int d = 0; d < 256; d++) {
        int n = digit_start[d];
        digit_start[d] = start;
        start += n;
    }
}

// Orders entries 0 .. count - 1 of a list by depth bound, greatest first,
// with a radix sort on the bound's bits (a bound is +0, a positive float or
// +inf, whose bits order as the values do), eight bits a pass; an even
// number of passes leaves the result in the list itself. The spare arrays
// hold `count` entries, and digit_start 256 counts.
INLINE void sort_by_bound(int count, __local int *list_index, __local float *list_top,
                          __local int *spare_index, __local float *spare_top,
                          __local int *digit_start)
{
    __local int *from_index = list_index, *to_index = spare_index;
    __local float *from_top = list_top, *to_top = spare_top;
    for (int shift = 0; shift < 32; shift += 8) {
        clear_digit_counts(digit_start);
        for (int i = 0; i < count; i++) {
            // The complement puts the greatest bound first.
            digit_start[(~as_uint(from_top[i]) >> shift) & 255]++;
        }
        counts_to_first_places(digit_start);
        for (int i = 0; i < count; i++) {
            int slot = digit_start[(~as_uint(from_top[i]) >> shift) & 255]++;
            to_index[slot] = from_index[i];
            to_top[slot] = from_top[i];
        }
        __local int *swap_index = from_index;
        from_index = to_index;
        to_index = swap_index;
        __local float *swap_top = from_top;
        from_top = to_top;
        to_top = swap_top;
    }
}

// Orders a region's `count` packed entries by bound, greatest first: a
// radix sort on the bound's 15 bits, in two passes (which leave the result
// in the list itself). The spare array holds `count` entries, and
// digit_start 256 counts.
INLINE void sort_region_list(int count, __local int *entries, __local int *spare,
                             __local int *digit_start)
{
    __local int *from = entries, *to = spare;
    for (int shift = 16; shift < 31; shift += 8) {
        clear_digit_counts(digit_start);
        // Bits 16 .. 23, then 24 .. 30: the mark in bit 31 is no part of
        // the bound. The complement puts the greatest bound first.
        uint digits = shift == 16 ? 255u : 127u;
        for (int i = 0; i < count; i++) {
            digit_start[(~(uint)from[i] >> shift) & digits]++;
        }
        counts_to_first_places(digit_start);
        for (int i = 0; i < count; i++) {
            to[digit_start[(~(uint)from[i] >> shift) & digits]++] = from[i];
        }
        __local int *swap = from;
        from = to;
        to = swap;
    }
}

// The nine values of the vector of listed candidates from first on, from
// the candidates' field-major copy in local memory.
INLINE void load_candidates(__local const float *fields, int first, lane_polygons *p)
{
#define FIELD(f) (*(__local const lane_float *)(fields + (f) * LIST_CAPACITY + first))
    p->x0 = FIELD(0);
    p->y0 = FIELD(1);
    p->z0 = FIELD(2);
    p->x1 = FIELD(3);
    p->y1 = FIELD(4);
    p->z1 = FIELD(5);
    p->x2 = FIELD(6);
    p->y2 = FIELD(7);
    p->z2 = FIELD(8);
#undef FIELD
}

// How a region divides into blocks of 16 pixels.
typedef struct {
    pixel_area area;       // the region
    int block_width;       // 4, 8 or 16 columns
    int block_shift;       // log2 of block_width
    int block_height;      // 16 / block_width rows
    int blocks_across;     // blocks per row of the region; the last ones may be cut
    int blocks_down;
} region_layout;

// Blocks of 4 x 4 pixels, where the region has 4 rows; 8 x 2 or 16 x 1
// where it is flatter, so that a block's lanes are not spent on rows that
// do not exist.
INLINE void lay_out_region(const pixel_area *area, region_layout *r)
{
    int height = area->bottom - area->top + 1;
    r->area = *area;
    r->block_shift = height >= 4 ? 2 : (height >= 2 ? 3 : 4);
    r->block_width = 1 << r->block_shift;
    r->block_height = BLOCK_PIXELS >> r->block_shift;
    r->blocks_across = (area->right - area->left + r->block_width) / r->block_width;
    r->blocks_down = (height + r->block_height - 1) / r->block_height;
}

// The pixels of block (bx, by) of the region, cut at its edges.
INLINE void block_area(const region_layout *r, int bx, int by, pixel_area *a)
{
    a->left = r->area.left + bx * r->block_width;
    a->top = r->area.top + by * r->block_height;
    a->right = min(a->left + r->block_width - 1, r->area.right);
    a->bottom = min(a->top + r->block_height - 1, r->area.bottom);
}

// A sub-tile: blocks first_x .. first_x + across - 1 of the region's rows
// of blocks first_y .. first_y + down - 1.
typedef struct {
    int first_x, first_y, across, down;
} sub_tile;

// The pixel of position k (row-major) of block (bx, by), and whether it is
// in the region.
INLINE int block_pixel(const region_layout *r, int bx, int by, int k, int *x, int *y)
{
    *x = r->area.left + bx * r->block_width + (k & (r->block_width - 1));
    *y = r->area.top + by * r->block_height + (k >> r->block_shift);
    return *x <= r->area.right && *y <= r->area.bottom;
}

// The float coordinates of block (bx, by)'s pixels, as the rules convert
// ids, vector by vector: x in coordinates[2 * LANES * v ..], y in the LANES
// floats after it. Pixels outside the region repeat the block's first.
INLINE void block_coordinates(const region_layout *r, int bx, int by,
                              __local float *coordinates)
{
    for (int k = 0; k < BLOCK_PIXELS; k++) {
        int x, y;
        if (!block_pixel(r, bx, by, k, &x, &y)) {
            block_pixel(r, bx, by, 0, &x, &y);
        }
        int v = k / LANES;
        coordinates[2 * LANES * v + k % LANES] = (float)x;
        coordinates[2 * LANES * v + LANES + k % LANES] = (float)y;
    }
}

// The exact rules for one vector of a block's pixels and one polygon (its
// nine values and index): every lane makes the box test, the depth test
// and, unless the polygon's parity is known to be odd there, the crossing
// count of its own pixel, and takes the polygon where all pass, a tie in
// depth going to the lower index. Returns the vector's least depth.
INLINE float draw_on_pixels(__local const float *coordinates, __local float *pixel_depth,
                            __local int *pixel_index, float x0, float y0, float z0, float x1,
                            float y1, float z1, float x2, float y2, float z2, int polygon,
                            int known_odd, uint *figures)
{
    lane_float px = *(__local const lane_float *)coordinates;
    lane_float py = *(__local const lane_float *)(coordinates + LANES);
    lane_float z_pixel = *(__local const lane_float *)pixel_depth;
    FIGURE(figures[FIGURE_EXACT] += LANES);
    float smallest_x = fmin(x0, fmin(x1, x2));
    float largest_x = fmax(x0, fmax(x1, x2));
    float smallest_y = fmin(y0, fmin(y1, y2));
    float largest_y = fmax(y0, fmax(y1, y2));
    lane_int take = (smallest_x <= px) & (px <= largest_x) & (smallest_y <= py) &
                    (py <= largest_y);
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    lane_int index = *(__local const lane_int *)pixel_index;
    float denominator = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    lane_float w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / denominator;
    lane_float w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / denominator;
    lane_float w2 = 1.0f - w0 - w1;
    lane_float z = w0 * z0 + w1 * z1 + w2 * z2;
    // The rules negate z < 0. fabs differs only for -0 (to +0) and a NaN's
    // sign: both compare alike below, and a pixel never takes a zero depth.
    z = VABS(z);
    // Greater, or equal from a lower index; a NaN depth never passes, and a
    // pixel's starting depth 0 belongs to no polygon (index -1).
    take &= (z > z_pixel) | ((z == z_pixel) & ((lane_int)(polygon) < index));
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    if (!known_odd) {
        FIGURE(figures[FIGURE_CROSSING] += LANES);
        // Odd crossing count: the xor of the three tests.
        lane_int cross0, cross1, cross2;
        pixels_cross(&px, &py, x0, y0, x1, y1, &cross0);
        pixels_cross(&px, &py, x1, y1, x2, y2, &cross1);
        pixels_cross(&px, &py, x2, y2, x0, y0, &cross2);
        take &= cross0 ^ cross1 ^ cross2;
    }
    FIGURE(figures[FIGURE_CHANGED] += popcount(lane_bits(&take)));
    // A mask lane is -1 or 0, so ?: picks as select() would.
    z_pixel = take ? z : z_pixel;
    *(__local lane_float *)pixel_depth = z_pixel;
    *(__local lane_int *)pixel_index = take ? (lane_int)(polygon) : index;
    return least_lane(&z_pixel);
}

// Level 3 for block (bx, by), whose pixels hold pixel_depth and
// pixel_index, for the batch's `count` listed candidates, greatest bound
// first. The entries are tested a vector at a time against the block (box,
// depth bound and known even parity, lanes for entries), and the exact
// rules run for the survivors. A candidate whose depth bound is below a
// depth the block's pixels hold, or will end with (the floor), cannot be
// what a pixel ends with; once an entry's bound over the sub-tile is below
// the block's least depth, so are all that follow. `scratch` holds
// 2 * BLOCK_PIXELS + LANES floats.
INLINE void draw_block(const region_layout *r, int bx, int by, __local const float *fields,
                       __local const int *list_index, __local const float *list_top, int count,
                       float floor, __local float *pixel_depth, __local int *pixel_index,
                       __local float *scratch, uint *figures)
{
    __local float *coordinates = scratch;
    __local float *bounds = scratch + 2 * BLOCK_PIXELS;
    block_coordinates(r, bx, by, coordinates);
    float least[BLOCK_VECTORS];
    for (int v = 0; v < BLOCK_VECTORS; v++) {
        lane_float z = *(__local const lane_float *)(pixel_depth + v * LANES);
        least[v] = least_lane(&z);
    }
    pixel_area a;
    block_area(r, bx, by, &a);
    lane_rects block_rect;
    area_rects(&a, &block_rect);
    for (int group_first = 0; group_first < count; group_first += LANES) {
        float block_least = least[0];
        for (int v = 1; v < BLOCK_VECTORS; v++) {
            block_least = fmin(block_least, least[v]);
        }
        float threshold = fmax(floor, block_least);
        if (list_top[group_first] < threshold) {
            break;
        }
        lane_polygons c;
        load_candidates(fields, group_first, &c);
        lane_int keep, used;
        box_meets(&c, &block_rect, &keep);
        lanes_below(count - group_first, &used);
        FIGURE(figures[FIGURE_BLOCK_TESTS] += popcount(lane_bits(&used)));
        keep &= used;
        if (!any_lane(&keep)) {
            continue;
        }
        lane_float denominator, bound, bottom;
        lane_int tamed;
        denominator_of(&c, &denominator);
        tame(&c, &denominator, &tamed);
        depth_bounds(&c, &denominator, &block_rect, &bound, &bottom);
        bound = tamed ? bound : (lane_float)(INFINITY);
        keep &= bound >= threshold;
        // Parity known to be odd on the sub-tile is odd on the block.
        lane_int marked = *(__local const lane_int *)(list_index + group_first) < (lane_int)(0);
        lane_int tame_kept = keep & tamed;
        uint bits = lane_bits(&keep);
        uint known_odd = lane_bits(&marked);
        uint open = lane_bits(&tame_kept) & ~known_odd;
        if (open != 0) {
            lane_int even, block_odd;
            parity_known(&c, &block_rect, &even, &block_odd);
            bits &= ~(open & lane_bits(&even));
            known_odd |= open & lane_bits(&block_odd);
        }
        *(__local lane_float *)bounds = bound;
        while (bits != 0) {
            int k = take_lowest_bit(&bits);
            int entry = group_first + k;
            __local const float *f = fields + entry;
            float x0 = f[0], y0 = f[LIST_CAPACITY], z0 = f[2 * LIST_CAPACITY];
            float x1 = f[3 * LIST_CAPACITY], y1 = f[4 * LIST_CAPACITY];
            float z1 = f[5 * LIST_CAPACITY], x2 = f[6 * LIST_CAPACITY];
            float y2 = f[7 * LIST_CAPACITY], z2 = f[8 * LIST_CAPACITY];
            for (int v = 0; v < BLOCK_VECTORS; v++) {
                if (bounds[k] < fmax(floor, least[v])) {
                    continue;
                }
                least[v] = draw_on_pixels(coordinates + 2 * LANES * v, pixel_depth + v * LANES,
                                          pixel_index + v * LANES, x0, y0, z0, x1, y1, z1, x2,
                                          y2, z2, POLYGON_OF(list_index[entry]),
                                          (known_odd >> k) & 1, figures);
            }
        }
    }
}

// The width of the tile of pixels a work-group covers: of the tiles of
// group_size pixels whose sides divide the global size (the group's own
// shape is one), the one closest to square.
INLINE int compact_tile_width(int group_size, int global_width, int global_height)
{
    int best = 0;
    for (int side = 1; side * side <= group_size; side++) {
        if (group_size % side != 0) {
            continue;
        }
        int other = group_size / side;
        // side <= other: take the tile side x other tall or other x side wide.
        if (global_width % other == 0 && global_height % side == 0) {
            best = other;
        } else if (global_width % side == 0 && global_height % other == 0) {
            best = side;
        }
    }
    return best;
}

// The region this work-group draws; false where it draws none. The tiles,
// in row-major order from the global offset on, cover the global range;
// for groups of JOIN_FROM to JOIN_BELOW - 1 work-items they are joined into
// regions of about REGION_SIDE a side, cut at the range's edges. Regions go
// to every `spacing`-th group in row-major order of the groups, so that
// any run of consecutive groups, as a runtime deals them out to its
// threads, holds its share of them; a larger group draws its own tile.
INLINE int group_region(pixel_area *region)
{
    int group_size = get_local_size(0) * get_local_size(1);
    int tile_width = compact_tile_width(group_size, get_global_size(0), get_global_size(1));
    int tile_height = group_size / tile_width;
    int tiles_across = get_global_size(0) / tile_width;
    int tiles_down = get_global_size(1) / tile_height;
    int join = group_size >= JOIN_FROM && group_size < JOIN_BELOW;
    int join_x = join ? max(1, REGION_SIDE / tile_width) : 1;
    int join_y = join ? max(1, REGION_SIDE / tile_height) : 1;
    int regions_across = (tiles_across + join_x - 1) / join_x;
    int regions = regions_across * ((tiles_down + join_y - 1) / join_y);
    // Each region holds a tile at least, so spacing >= 1.
    int spacing = tiles_across * tiles_down / regions;
    int group = get_group_id(1) * get_num_groups(0) + get_group_id(0);
    if (group % spacing != 0 || group / spacing >= regions) {
        return 0;
    }
    int tile_x = group / spacing % regions_across * join_x;
    int tile_y = group / spacing / regions_across * join_y;
    region->left = tile_x * tile_width + get_global_offset(0);
    region->top = tile_y * tile_height + get_global_offset(1);
    region->right = region->left + min(join_x, tiles_across - tile_x) * tile_width - 1;
    region->bottom = region->top + min(join_y, tiles_down - tile_y) * tile_height - 1;
    return 1;
}

// Level 1: the region's list, ordered by bound, greatest first, its
// length in *listed and its floor in *floor, screened with the stage
// arrays (each local array its own); `figures` gets the region's box and
// bound figures. Returns the first polygon not screened: polygon_count,
// unless the list would have overflowed, in which case the sub-tiles
// screen the rest themselves.
NOT_INLINED int screen_region(__global const float *polygons, int polygon_count,
                              __local const pixel_area *region,
                              __local int *restrict region_list, __local int *restrict spare,
                              __local int *restrict box_index,
                              __local int *restrict stage_index,
                              __local float *restrict stage_top,
                              __local float *restrict stage_bottom,
                              __local float *restrict lanes, __local int *restrict listed,
                              __local float *restrict floor, uint *figures)
{
    pixel_area area = *region;
    screen screen_state;
    screen *s = &screen_state;
    start_screen(region_list, 1, box_index, stage_index, stage_top, stage_bottom, lanes, s);
    int next = 0;
#if STOP_AFTER < 1
    next = polygon_count;
#endif
    int last = min(polygon_count, REGION_POLYGONS);
    while (next < last) {
        // The floor rises as the screen goes on: where the list is full,
        // what it overtook makes room, unless too little of it does.
        if (s->listed > REGION_CAPACITY - SCREEN_MARGIN) {
            drop_below_floor(s);
            if (s->listed > REGION_CAPACITY * 3 / 4) {
                break;
            }
        }
        screen_boxes(polygons, next, last, &area, s->floor, s);
        next += LANES;
        if (s->staged >= LANES) {
            test_staged(polygons, &area, LANES, s);
        }
    }
    finish_screen(polygons, &area, s->floor, s);
#if STOP_AFTER < 2
    s->listed = 0;
#endif
    sort_region_list(s->listed, s->index, spare, spare + REGION_CAPACITY);
    *listed = s->listed;
    *floor = s->floor;
    FIGURE(figures[FIGURE_REGION_BOX] = s->boxes);
    FIGURE(figures[FIGURE_REGION_STAGED] = s->reaching);
    return next;
}

// Writes the sub-tile's pixels to the frame, in the view asked for.
INLINE void write_sub_tile(const region_layout *r, const sub_tile *t, int polygon_count,
                           __global uint *frame_buffer, int width, int show_z_buffer,
                           __local const float *pixel_depth, __local const int *pixel_index,
                           uint sink)
{
    // Only a winning polygon divides in the rules; with no polygon nothing does.
    uint colour_step = polygon_count > 0 ? 0xFFFFFFFFu / (uint)polygon_count : 0u;
    for (int b = 0; b < t->across * t->down; b++) {
        pixel_area a;
        block_area(r, t->first_x + b % t->across, t->first_y + b / t->across, &a);
        for (int y = a.top; y <= a.bottom; y++) {
            int row = b * BLOCK_PIXELS + (y - a.top) * r->block_width - a.left;
            for (int x = a.left; x <= a.right; x++) {
                float depth = pixel_depth[row + x];
                int index = pixel_index[row + x];
                uint pixel;
                if (show_z_buffer == 0) {
                    pixel = index < 0 ? 0x22222222u : colour_step * (uint)(index + 1);
                } else {
                    float norm_z = clamp(depth, 0.0f, 800.0f) / 800.0f;
                    uint intensity = (uchar)(norm_z * 255.0f); // truncation toward zero
                    pixel = 0xFF000000u | intensity << 16 | intensity << 8 | intensity;
                }
#ifdef STAGE_FIGURES
                pixel = 0xF0000000u;
#endif
                frame_buffer[y * width + x] = pixel + sink;
            }
        }
    }
}

// Level 2 and 3 for one sub-tile of the region: its pixels start with no
// polygon; its list is screened from the region's list (`region_count`
// entries) and then from polygon `resume` on, and drawn in batches. Leaves
// the sub-tile's pixels in pixel_depth and pixel_index.
INLINE void draw_sub_tile(__global const float *polygons, int polygon_count,
                          const region_layout *r, const sub_tile *t,
                          __local const int *region_list, int region_count,
                          float region_floor, int resume, __local float *fields,
                          __local float *pixel_depth, __local int *pixel_index,
                          __local int *entry_lanes, __local float *scratch, screen *s,
                          uint *figures)
{
    int blocks = t->across * t->down;
    // Pixels outside the region start at +inf, which no depth beats, so they
    // never change and never lower a block's least depth.
    for (int b = 0; b < blocks; b++) {
        for (int v = 0; v < BLOCK_VECTORS; v++) {
            *(__local lane_float *)(pixel_depth + b * BLOCK_PIXELS + v * LANES) = INFINITY;
            *(__local lane_int *)(pixel_index + b * BLOCK_PIXELS + v * LANES) = -1;
        }
        pixel_area a;
        block_area(r, t->first_x + b % t->across, t->first_y + b / t->across, &a);
        for (int y = a.top; y <= a.bottom; y++) {
            for (int x = a.left; x <= a.right; x++) {
                pixel_depth[b * BLOCK_PIXELS + (y - a.top) * r->block_width + x - a.left] = 0.0f;
            }
        }
    }
    FIGURE(figures[FIGURE_SUB_TILES]++);
    FIGURE(figures[FIGURE_BLOCKS] += blocks);
    pixel_area area, last;
    block_area(r, t->first_x, t->first_y, &area);
    block_area(r, t->first_x + t->across - 1, t->first_y + t->down - 1, &last);
    area.right = last.right;
    area.bottom = last.bottom;
    s->listed = 0;
    s->floor = region_floor;
    float lowest = 0.0f; // the least depth the sub-tile's pixels hold
    int next_entry = 0;
    int next_polygon = resume;
#if STOP_AFTER < 3
    next_entry = region_count;
    next_polygon = polygon_count;
#endif
    for (;;) {
        while (s->listed <= LIST_CAPACITY - SCREEN_MARGIN) {
            float threshold = fmax(s->floor, lowest);
            if (next_entry < region_count) {
                // The region's bounds are greatest first, and a bound over
                // the region bounds the depth over the sub-tile too.
                if (PACKED_BOUND(region_list[next_entry]) < threshold) {
                    next_entry = region_count;
                    continue;
                }
                int lanes = min(LANES, region_count - next_entry);
                FIGURE(s->screened += lanes);
                lane_int packed = *(__local const lane_int *)(region_list + next_entry);
                *(__local lane_int *)entry_lanes = PACKED_ENTRY(packed);
                screen_bounds(polygons, entry_lanes, lanes, &area, threshold, s);
                next_entry += LANES;
            } else if (next_polygon < polygon_count) {
                FIGURE(s->screened += min(LANES, polygon_count - next_polygon));
                screen_boxes(polygons, next_polygon, polygon_count, &area, threshold, s);
                next_polygon += LANES;
            } else {
                break;
            }
#if STOP_AFTER < 4
            s->sink += s->staged;
            s->staged = 0;
            s->listed = 0;
#endif
            if (s->staged >= LANES) {
                test_staged(polygons, &area, LANES, s);
            }
        }
        finish_screen(polygons, &area, fmax(s->floor, lowest), s);
        int searched = next_entry >= region_count && next_polygon >= polygon_count;
        int count = s->listed;
        FIGURE(figures[FIGURE_SUB_LISTED] += count);
        FIGURE(figures[FIGURE_SUB_BATCHES]++);
        // The sort moves the list through the space of the field copy,
        // which is filled only after it.
        sort_by_bound(count, s->index, s->top, (__local int *)fields, fields + LIST_CAPACITY,
                      (__local int *)fields + 2 * LIST_CAPACITY);
        // The listed polygons' values, field by field.
        for (int i = 0; i < count; i++) {
            __global const float *v = polygons + POLYGON_OF(s->index[i]) * 9;
            for (int f = 0; f < 9; f++) {
                fields[f * LIST_CAPACITY + i] = v[f];
            }
        }
#if STOP_AFTER < 5
        count = 0;
#endif
        lowest = INFINITY;
        for (int b = 0; b < blocks; b++) {
            __local float *depth = pixel_depth + b * BLOCK_PIXELS;
            if (count > 0) {
                draw_block(r, t->first_x + b % t->across, t->first_y + b / t->across, fields,
                           s->index, s->top, count, s->floor, depth,
                           pixel_index + b * BLOCK_PIXELS, scratch, figures);
            }
            for (int v = 0; v < BLOCK_VECTORS; v++) {
                lane_float z = *(__local const lane_float *)(depth + v * LANES);
                lowest = fmin(lowest, least_lane(&z));
            }
        }
        s->listed = 0;
        if (searched) {
            break;
        }
    }
    FIGURE(figures[FIGURE_SUB_SCREENED] += s->screened);
    FIGURE(figures[FIGURE_SUB_BOX] += s->boxes);
    FIGURE(figures[FIGURE_SUB_STAGED] += s->reaching);
}

// The region's sub-tiles are at most SUB_TILE_BLOCKS blocks a side, in as
// many columns and rows as that takes, as even as the region's blocks
// allow: their number, and sub-tile `part` in row-major order.
INLINE int sub_tile_count(const pixel_area *region)
{
    region_layout r;
    lay_out_region(region, &r);
    return ((r.blocks_across + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS) *
           ((r.blocks_down + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS);
}

INLINE void find_sub_tile(const region_layout *r, int part, sub_tile *t)
{
    int parts_across = (r->blocks_across + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
    int parts_down = (r->blocks_down + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
    int part_x = part % parts_across;
    int part_y = part / parts_across;
    t->first_x = part_x * r->blocks_across / parts_across;
    t->first_y = part_y * r->blocks_down / parts_down;
    t->across = (part_x + 1) * r->blocks_across / parts_across - t->first_x;
    t->down = (part_y + 1) * r->blocks_down / parts_down - t->first_y;
}

// Sub-tile `part` of the region: levels 2 and 3 from the region's list
// and what level 1 left, and its pixels written to the frame; `figures`
// gathers the sub-tile's figures. Every local array is its own (restrict),
// as it is where the compiler sees the kernel's arrays themselves.
NOT_INLINED void draw_part(__global const float *polygons, int polygon_count,
                           __global uint *frame_buffer, int width, int show_z_buffer,
                           __local const pixel_area *region, int part,
                           __local const int *restrict region_list, int region_count,
                           float region_floor, int resume, __local int *restrict list_index,
                           __local float *restrict list_top, __local float *restrict fields,
                           __local float *restrict pixel_depth,
                           __local int *restrict pixel_index, __local int *restrict box_index,
                           __local int *restrict stage_index,
                           __local float *restrict stage_top,
                           __local float *restrict stage_bottom,
                           __local float *restrict lanes, __local int *restrict entry_lanes,
                           __local float *restrict scratch, uint *figures)
{
    pixel_area area = *region;
    region_layout r;
    lay_out_region(&area, &r);
    sub_tile t;
    find_sub_tile(&r, part, &t);
    screen s;
    start_screen(list_index, 0, box_index, stage_index, stage_top, stage_bottom, lanes, &s);
    s.top = list_top;
    draw_sub_tile(polygons, polygon_count, &r, &t, region_list, region_count, region_floor,
                  resume, fields, pixel_depth, pixel_index, entry_lanes, scratch, &s, figures);
    uint sink = 0;
#if STOP_AFTER < 5
    sink = s.sink;
#endif
    write_sub_tile(&r, &t, polygon_count, frame_buffer, width, show_z_buffer, pixel_depth,
                   pixel_index, sink);
}

__kernel void raster_kernel(__global float *polygons,
                            __global uint *frame_buffer,
                            int polygon_count,
                            int WIDTH,
                            int HEIGHT,
                            int SHOW_Z_BUFFER)
{
    // Vectors of these arrays are read and written whole.
#define VECTOR_ALIGNED __attribute__((aligned(64)))
    // The region's list, its bounds packed into its entries.
    __local int region_list[REGION_CAPACITY] VECTOR_ALIGNED;
    // A sub-tile's list, and its polygons field by field (value f of entry
    // i at f * LIST_CAPACITY + i) for level 3; the field copy's space also
    // holds the sorts' spare arrays and counts.
    __local int list_index[LIST_CAPACITY] VECTOR_ALIGNED;
    __local float list_top[LIST_CAPACITY];
    __local float candidate_fields[9 * LIST_CAPACITY] VECTOR_ALIGNED;
    // The depth and the polygon each pixel of the sub-tile holds so far,
    // BLOCK_PIXELS per block: -1 for none (the background).
    __local float pixel_depth[SUB_TILE_PIXELS] VECTOR_ALIGNED;
    __local int pixel_index[SUB_TILE_PIXELS] VECTOR_ALIGNED;
    // The screens' stages, and lanes on their way through local memory.
    // Sized for the widest vectors, so that the kernel takes the same local
    // memory whatever the processor.
    __local int box_index[2 * MAX_LANES] VECTOR_ALIGNED;
    __local int stage_index[2 * MAX_LANES];
    __local float stage_top[2 * MAX_LANES];
    __local float stage_bottom[2 * MAX_LANES] VECTOR_ALIGNED;
    __local float screen_lanes[2 * MAX_LANES] VECTOR_ALIGNED;
    __local int entry_lanes[MAX_LANES] VECTOR_ALIGNED;
    __local float block_scratch[2 * BLOCK_PIXELS + MAX_LANES] VECTOR_ALIGNED;

    // The group's region, worked out once, and what level 1 leaves for the
    // sub-tiles.
    __local pixel_area region;
    __local int draws, parts, region_count, region_resume;
    __local float region_floor;
#ifdef STAGE_FIGURES
    __local uint region_figures[FIGURES];
#endif

    int me = get_local_id(1) * get_local_size(0) + get_local_id(0);
    int group_size = get_local_size(0) * get_local_size(1);
    if (me == 0) {
        pixel_area area;
        draws = group_region(&area);
        region = area;
        parts = sub_tile_count(&area);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (!draws) {
        return;
    }
    // The region and the results go by their local variables: the address
    // of a private one would make PoCL keep a copy of it for every
    // work-item.
    if (me == 0) {
        uint figures[FIGURES];
        region_resume = screen_region(polygons, polygon_count, &region, region_list,
                                      (__local int *)candidate_fields, box_index, stage_index,
                                      stage_top, stage_bottom, screen_lanes, &region_count,
                                      &region_floor, figures);
#ifdef STAGE_FIGURES
        for (int k = 0; k < FIGURES; k++) {
            region_figures[k] = 0;
        }
        region_figures[FIGURE_REGION_BOX] = figures[FIGURE_REGION_BOX];
        region_figures[FIGURE_REGION_STAGED] = figures[FIGURE_REGION_STAGED];
        region_figures[FIGURE_REGION_LISTED] = region_count;
        region_figures[FIGURE_REGION_FULL] = region_resume < polygon_count;
#endif
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // The sub-tiles are drawn one after another, as they share the local
    // arrays, each by a work-item of its own where the group has enough,
    // spread as far apart as the group allows and past the first: Mesa's
    // llvmpipe runs a group's work-items in vectors of 8 and ends every loop
    // of a vector once its loops have run 65,535 iterations in all, which a
    // whole region would overrun. Little lives across the barriers: a CPU
    // runtime keeps a copy of every such value for every work-item.
    int stride = max(1, group_size / (parts + 1));
    for (int part = 0; part < parts; part++) {
        if (me == min((part + 1) * stride, group_size - 1)) {
            uint figures[FIGURES];
            FIGURE(for (int k = 0; k < FIGURES; k++) { figures[k] = 0; })
            draw_part(polygons, polygon_count, frame_buffer, WIDTH, SHOW_Z_BUFFER, &region, part,
                      region_list, region_count, region_floor, region_resume, list_index,
                      list_top, candidate_fields, pixel_depth, pixel_index, box_index,
                      stage_index, stage_top, stage_bottom, screen_lanes, entry_lanes,
                      block_scratch, figures);
#ifdef STAGE_FIGURES
            for (int k = 0; k < FIGURES; k++) {
                region_figures[k] += figures[k];
            }
#endif
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
#ifdef STAGE_FIGURES
    // Figure k at the region's k-th pixel, tagged with k.
    int region_width = region.right - region.left + 1;
    int region_pixels = region_width * (region.bottom - region.top + 1);
    for (int k = me; k < FIGURES && k < region_pixels; k += group_size) {
        frame_buffer[(region.top + k / region_width) * WIDTH + region.left + k % region_width] =
            (uint)k << 28 | region_figures[k];
    }
#endif
}
