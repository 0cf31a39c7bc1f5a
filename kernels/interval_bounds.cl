// Interval bounds of the rules over a rectangle of pixels, shared by the
// CPU and GPU kernels, which put it in their text where they include it
// (the build writes the included text in place, so that each installed
// kernel is one self-contained text). Each test here says, for a polygon
// and a rectangle, what holds at every pixel of the rectangle, from the
// rules' own float operations on interval end points: so a kernel may rule
// a polygon out for a rectangle, or take its crossing parity as known,
// only where the rules would agree at every pixel.
//
// The includer first includes raster_rules.cl, with the lanes it defines
// for it (lanes_t, mask_t, LANE_ABS), and then defines what holds the
// polygons and rectangles tested: the CPU kernel tests 8 or 16 polygons at
// a time in vector lanes, the GPU kernel one in scalars.
//   lane_polygons  the nine values of a polygon record, lanes_t each:
//                  x0, y0, z0, x1, y1, z1, x2, y2, z2 (the GPU kernel's is
//                  polygon_values)
//   lane_rects     rectangles, lanes_t each: left <= x <= right,
//                  top <= y <= bottom
//   LANE_MASK(m)   a comparison's result as -1 where true (a vector
//                  comparison gives -1 already, a scalar one 1)
// A mask_t result is set (-1 in a vector lane, non-zero in a scalar) where
// the statement holds. No vector mask is complemented (~m): Oclgrind 21.10
// gets the complement of a vector comparison wrong (an xor of a vector of
// booleans with all true).

// Bounds outside which a polygon is never culled or classified for a
// rectangle, so that no interval end point below is a NaN and no inf - inf
// or 0 * inf appears: with |coordinate| <= 2^32, pixel coordinates below
// 2^31 and |denominator| >= 2^-20, a difference is at most 2^33, a product
// at most 2^66, a weight at most 2^88, a weighted depth at most 2^120 and
// a sum of three of them below 2^128, all finite. Only the crossing test's
// numerators scaled by 2^100 may overflow to +inf, which compares as
// classify_edge says.
#define TAME_MAGNITUDE 0x1p32f
#define TAME_DENOMINATOR 0x1p-20f

// Minimum and maximum for operands that are never NaN, as the interval end
// points of a tame polygon are: one comparison each.
#define IMIN(a, b) (((b) < (a)) ? (b) : (a))
#define IMAX(a, b) (((b) > (a)) ? (b) : (a))

// Interval arithmetic on computed floats (classify_edge), with
// each interval as two values lo and hi, lane by lane. OpenCL rounds +, -
// and * correctly, to nearest, and each is monotone in each operand where
// the other is fixed (for *, with the other's sign fixed), so the rounded
// result for operands inside intervals lies between the rounded results at
// the end points: for + and - the matching end points (lo + lo, lo - hi),
// for * the least and greatest of the corner results (the exact product
// over a box takes its extremes at corners, and rounding keeps their
// order). A device that flushes subnormal operands or results to zero
// keeps this: flushing keeps signs and order. The callers keep the end
// points free of NaN.
//
// Division is another matter. OpenCL allows a single-precision / an error
// of 2.5 ulps unless the program is built with
// -cl-fp32-correctly-rounded-divide-sqrt (the library builds with no
// options), and a GPU's division sequence within that bound need not be
// monotone: a quotient of operands inside intervals may lie outside the
// quotients of the end points. What holds, for the device's quotient q of
// operands n, d (d non-zero) whose exact quotient is Q = n / d: an ulp of Q
// is at most 2e |Q| (e = 2^-24) in the normal range and 2^-149 below it,
// so |q - Q| <= 5e |Q| + t, t = 2^-126 (which also covers a subnormal
// quotient flushed to zero), and q is infinite only where |Q| exceeds
// 2^127. The same operands are taken to give the same quotient everywhere
// in the program, as a compiler's division sequence is a fixed function of
// its operands. So no bound here or in corner_bounds.cl divides on
// interval end points: each reasons about the rules' quotients through
// that error alone.

// Set where a polygon may be culled and classified by intervals: all nine
// values finite with magnitude at most 2^32 (a NaN fails every <=) and
// |denominator| at least 2^-20. Any other polygon goes to the exact test.
INLINE void tame(const lane_polygons *p, const lanes_t *denominator, mask_t *tamed)
{
    lanes_t m = (lanes_t)(TAME_MAGNITUDE);
    MASK_ZERO;
    *tamed = KEPT(LANE_ABS(p->x0) <= m) & KEPT(LANE_ABS(p->y0) <= m) &
             KEPT(LANE_ABS(p->z0) <= m) & KEPT(LANE_ABS(p->x1) <= m) &
             KEPT(LANE_ABS(p->y1) <= m) & KEPT(LANE_ABS(p->z1) <= m) &
             KEPT(LANE_ABS(p->x2) <= m) & KEPT(LANE_ABS(p->y2) <= m) &
             KEPT(LANE_ABS(p->z2) <= m) &
             KEPT(LANE_ABS(*denominator) >= (lanes_t)(TAME_DENOMINATOR));
}

// Set where the polygon's bounding box meets the rectangle. A pixel passes
// the rules' box test only if smallest_x <= x <= largest_x (and so for y);
// for x inside [left, right] that needs smallest_x <= right and
// largest_x >= left. So a clear lane proves that no pixel of the rectangle
// passes. fmin and fmax pass a NaN by as the rules' do; a box of NaN fails
// every comparison here as it fails them in the rules.
INLINE void box_meets(const lane_polygons *p, const lane_rects *r, mask_t *meets)
{
    // smallest_x <= right holds exactly where some x <= right, as fmin
    // passes a NaN by and a NaN fails every comparison; likewise for the
    // other three sides.
    MASK_ZERO;
    *meets = (KEPT(p->x0 <= r->right) | KEPT(p->x1 <= r->right) | KEPT(p->x2 <= r->right)) &
             (KEPT(p->x0 >= r->left) | KEPT(p->x1 >= r->left) | KEPT(p->x2 >= r->left)) &
             (KEPT(p->y0 <= r->bottom) | KEPT(p->y1 <= r->bottom) | KEPT(p->y2 <= r->bottom)) &
             (KEPT(p->y0 >= r->top) | KEPT(p->y1 >= r->top) | KEPT(p->y2 >= r->top));
}

// The crossing test of every pixel of the rectangle against the edge
// (p, q)-(r, s), decided for the whole rectangle where that is provable:
// 0 where unknown, 1 where no pixel crosses, 3 where every pixel does (bit
// 1 is the crossing). The rules' det and the numerators of lambda and
// gamma on intervals: a det interval of [0, 0] means det == 0 at every
// pixel (a crossing); a det interval that excludes 0 means no pixel takes
// that branch, and then the result is certain when all four strict
// comparisons hold at every pixel (crossing) or one fails at every pixel
// (none). That is decided without a division, so no step needs the
// device's division to be monotone: with det's sign s on the whole
// rectangle, each pixel's exact quotient of its numerator N and its det D
// is Q = (s N) / |D|, with s N inside [a_lo, a_hi] and |D| inside
// [d_min, d_max], and the device's quotient q, within 5e |Q| + t of Q
// (see above), keeps to the same side of 0 and 1 as every such Q where:
//   Q >= 2^-100: a_lo > 0 and a_lo * 2^100 >= d_max (a power of two scales
//     exactly, and an overflow to +inf is a true >=; a_lo flushed to 0
//     fails). Then q >= Q (1 - 5e) - t > 0.
//   Q <= 1 - 2^-20: d_min >= 2^-100 and a_hi <= d_min * (1 - 2^-19), whose
//     rounding (a normal product) keeps it below d_min (1 - 2^-20). Then
//     q <= Q (1 + 5e) + t < 1, and a float below 1 is < 1.
//   Q <= -2^-100: a_hi < 0 and -a_hi * 2^100 >= d_max; then q < 0.
//   Q >= 1 + 2^-20: d_max >= 2^-100 and a_lo >= d_max * (1 + 2^-19), which
//     rounds no lower than d_max (1 + 2^-20) (an overflow to +inf fails);
//     then q >= Q (1 - 5e) - t > 1.
// So an interval that touches 0 or 1, as one through a vertex on a pixel's
// crossing segment does, is left to the exact test, and "known odd", which
// a covering polygon raises the floor with, is as certain as "known even".
// The intervals of a tame polygon are finite (see TAME_MAGNITUDE).
INLINE void classify_edge(const lane_rects *rect, const lanes_t *p_in, const lanes_t *q_in,
                          const lanes_t *r_in, const lanes_t *s_in, mask_t *edge)
{
    lanes_t p = *p_in, q = *q_in, r = *r_in, s = *s_in;
    // Interval end points as plain vectors: (c - a), (d - b), (r - a),
    // (s - b) and (b - d) over the rectangle, with a, b the pixel's x, y.
    lanes_t ca_lo = (lanes_t)(FAR_X) - rect->right, ca_hi = (lanes_t)(FAR_X) - rect->left;
    lanes_t db_lo = (lanes_t)(FAR_Y) - rect->bottom, db_hi = (lanes_t)(FAR_Y) - rect->top;
    lanes_t ra_lo = r - rect->right, ra_hi = r - rect->left;
    lanes_t sb_lo = s - rect->bottom, sb_hi = s - rect->top;
    lanes_t bd_lo = rect->top - (lanes_t)(FAR_Y), bd_hi = rect->bottom - (lanes_t)(FAR_Y);
    // det = (c - a) * (s - q) - (r - p) * (d - b)
    lanes_t k1 = s - q;
    lanes_t k2 = r - p;
    lanes_t t1_lo = IMIN(ca_lo * k1, ca_hi * k1), t1_hi = IMAX(ca_lo * k1, ca_hi * k1);
    lanes_t t2_lo = IMIN(db_lo * k2, db_hi * k2), t2_hi = IMAX(db_lo * k2, db_hi * k2);
    lanes_t det_lo = t1_lo - t2_hi, det_hi = t1_hi - t2_lo;
    // lambda's numerator (s - q) * (r - a) + (p - r) * (s - b)
    lanes_t k3 = p - r;
    lanes_t n_lo = IMIN(ra_lo * k1, ra_hi * k1) + IMIN(sb_lo * k3, sb_hi * k3);
    lanes_t n_hi = IMAX(ra_lo * k1, ra_hi * k1) + IMAX(sb_lo * k3, sb_hi * k3);
    // gamma's numerator (b - d) * (r - a) + (c - a) * (s - b)
    lanes_t m_lo = IMIN(IMIN(bd_lo * ra_lo, bd_lo * ra_hi), IMIN(bd_hi * ra_lo, bd_hi * ra_hi)) +
                   IMIN(IMIN(ca_lo * sb_lo, ca_lo * sb_hi), IMIN(ca_hi * sb_lo, ca_hi * sb_hi));
    lanes_t m_hi = IMAX(IMAX(bd_lo * ra_lo, bd_lo * ra_hi), IMAX(bd_hi * ra_lo, bd_hi * ra_hi)) +
                   IMAX(IMAX(ca_lo * sb_lo, ca_lo * sb_hi), IMAX(ca_hi * sb_lo, ca_hi * sb_hi));
    MASK_ZERO;
    mask_t det_zero = KEPT(det_lo == 0.0f) & KEPT(det_hi == 0.0f);
    mask_t positive = KEPT(det_lo > 0.0f);
    mask_t det_nonzero = positive | KEPT(det_hi < 0.0f);
    // |D| and s N, by det's sign (meaningful only where det excludes 0).
    lanes_t d_min = positive ? det_lo : -det_hi, d_max = positive ? det_hi : -det_lo;
    lanes_t a_lo = positive ? n_lo : -n_hi, a_hi = positive ? n_hi : -n_lo;
    lanes_t g_lo = positive ? m_lo : -m_hi, g_hi = positive ? m_hi : -m_lo;
    lanes_t tiny = (lanes_t)(0x1p-100f), scale = (lanes_t)(0x1p100f);
    lanes_t below_one = d_min * (lanes_t)(1.0f - 0x1p-19f);
    lanes_t above_one = d_max * (lanes_t)(1.0f + 0x1p-19f);
    mask_t normal_min = KEPT(d_min >= tiny), normal_max = KEPT(d_max >= tiny);
    mask_t all_inside = KEPT(a_lo > 0.0f) & KEPT(a_lo * scale >= d_max) & normal_min &
                        KEPT(a_hi <= below_one) & KEPT(g_lo > 0.0f) &
                        KEPT(g_lo * scale >= d_max) & KEPT(g_hi <= below_one);
    mask_t all_outside = (KEPT(a_hi < 0.0f) & KEPT(-a_hi * scale >= d_max)) |
                         (normal_max & KEPT(a_lo >= above_one)) |
                         (KEPT(g_hi < 0.0f) & KEPT(-g_hi * scale >= d_max)) |
                         (normal_max & KEPT(g_lo >= above_one));
    mask_t known = det_zero | (det_nonzero & (all_inside | all_outside));
    mask_t crossing = det_zero | (det_nonzero & all_inside);
    *edge = LANE_MASK(known) & (1 | (LANE_MASK(crossing) & 2));
}

// Set in *even where the crossing count is known to be even at every pixel
// of the rectangle (every pixel outside), in *odd where it is known to be
// odd at every pixel: all three edges known, and the parity of their sum
// (the xor of the crossing bits) even or odd, its bit tested both ways
// rather than complemented.
INLINE void known_parity(const lane_polygons *p, const lane_rects *r, mask_t *even, mask_t *odd)
{
    mask_t e0, e1, e2;
    classify_edge(r, &p->x0, &p->y0, &p->x1, &p->y1, &e0);
    classify_edge(r, &p->x1, &p->y1, &p->x2, &p->y2, &e1);
    classify_edge(r, &p->x2, &p->y2, &p->x0, &p->y0, &e2);
    MASK_ZERO;
    mask_t known = KEPT(e0 != 0) & KEPT(e1 != 0) & KEPT(e2 != 0);
    mask_t crossings = e0 ^ e1 ^ e2;
    *even = known & KEPT((crossings & 2) == 0);
    *odd = known & KEPT((crossings & 2) != 0);
}

// Set where the polygon's bounding box holds the whole rectangle, so that
// every pixel of it passes the rules' box test.
INLINE void box_contains(const lane_polygons *p, const lane_rects *r, mask_t *contains)
{
    // As in box_meets: smallest_x <= left where some x <= left, and so on.
    MASK_ZERO;
    *contains = (KEPT(p->x0 <= r->left) | KEPT(p->x1 <= r->left) | KEPT(p->x2 <= r->left)) &
                (KEPT(p->x0 >= r->right) | KEPT(p->x1 >= r->right) | KEPT(p->x2 >= r->right)) &
                (KEPT(p->y0 <= r->top) | KEPT(p->y1 <= r->top) | KEPT(p->y2 <= r->top)) &
                (KEPT(p->y0 >= r->bottom) | KEPT(p->y1 >= r->bottom) | KEPT(p->y2 >= r->bottom));
}
