// The CPU kernel's vector helpers: a mask's lanes as bits, a vector's
// least and greatest lane, and the loads that put a polygon in each lane
// (cpu_raster_kernel.cl).
//
// No mask here is ever complemented as a vector (~m): Oclgrind 21.10 gets
// the complement of a vector comparison wrong (an xor of a vector of
// booleans with all true). What a mask rules out is taken off its lane
// bits instead (lane_bits below).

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

// Where the processor has an instruction that gathers the lanes' sign bits
// into an integer (AVX's vmovmskps, AVX-512's vpmovd2m, which takes a
// comparison's mask register as it is), a mask's lanes go to bits with it:
// the compiler does not find it for the tree below, which took a tenth of
// the kernel's time on AVX2, with its masks unpacked from words first. The
// builtins are the compiler's, for vector types of its own of the same
// bits; elsewhere (another processor, Oclgrind, rusticl) the tree stands.
#if defined(__has_builtin)
#if LANES == 16 && defined(__AVX512DQ__) && __has_builtin(__builtin_ia32_cvtd2mask512)
typedef int sign_lanes __attribute__((__vector_size__(64)));
#define SIGN_BITS(m) ((uint)__builtin_ia32_cvtd2mask512((sign_lanes)(m)))
#elif defined(__AVX__) && __has_builtin(__builtin_ia32_movmskps256)
typedef float sign_lanes __attribute__((__vector_size__(32)));
#define SIGN_BITS8(m) ((uint)__builtin_ia32_movmskps256((sign_lanes)as_float8(m)))
#if LANES == 16
#define SIGN_BITS(m) (SIGN_BITS8((m).lo) | SIGN_BITS8((m).hi) << 8)
#else
#define SIGN_BITS(m) SIGN_BITS8(m)
#endif
#endif
#endif

// Bit k set where lane k of mask m is set (a mask lane is -1 or 0).
INLINE uint lane_bits(const lane_int *m)
{
#ifdef SIGN_BITS
    return SIGN_BITS(*m);
#else
    lane_int bits = *m & LANE_WEIGHTS;
    FOLD(bits, OR, folded);
    return (uint)(folded2.x | folded2.y);
#endif
}

// 1 when any lane of the mask m is set.
INLINE int any_lane(const lane_int *m)
{
#ifdef SIGN_BITS
    return SIGN_BITS(*m) != 0;
#else
    FOLD(*m, OR, folded);
    return (folded2.x | folded2.y) != 0;
#endif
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
    MASK_ZERO;
    *m = KEPT(LANE_NUMBERS < (lane_int)(count));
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
    records8 a;
#if LANES == 16
    records8 b;
#endif
    if (first + LANES <= count) {
        __global const float *v = polygons + first * 9;
        TRANSPOSE_RUN(v, &a);
#if LANES == 16
        TRANSPOSE_RUN(v + 72, &b);
#endif
    } else {
        // The last polygons: records past the last repeat it.
#define RECORD_AT(k) polygons + min(first + k, count - 1) * 9
        transpose_records8(RECORD_AT(0), RECORD_AT(1), RECORD_AT(2), RECORD_AT(3), RECORD_AT(4),
                           RECORD_AT(5), RECORD_AT(6), RECORD_AT(7), &a);
#if LANES == 16
        transpose_records8(RECORD_AT(8), RECORD_AT(9), RECORD_AT(10), RECORD_AT(11),
                           RECORD_AT(12), RECORD_AT(13), RECORD_AT(14), RECORD_AT(15), &b);
#endif
#undef RECORD_AT
    }
#if LANES == 16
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
}

// The polygons of the first `count` (at most LANES) list entries, one per
// lane; lanes from `count` on repeat the last one (the caller masks them).
APART void gather_listed(__global const float *polygons, __local const int *listed, int count,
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
