// Depth bounds of the rules over a rectangle of pixels from the depths they
// compute at its corners, shared by the CPU and GPU kernels, which put it
// in their text where they include it (the build writes the included text
// in place). Several times tighter than interval arithmetic on the rules'
// operations, and it needs no monotone division. It takes IMIN and IMAX
// from interval_bounds.cl: the includer includes this after that file,
// with the same lanes.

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
//
// An includer that defines QUOTIENTS_BY_RECIPROCAL has the quotients by D
// and |D| taken as products with 1 / D, one division for nine. The
// reciprocal is itself a division (within 5e |1 / D|, as the reciprocal of
// a tame polygon's D, at least 2^-20 and below 2^68 in magnitude, is a
// normal float) and the product rounds once more, so a quotient is within
// 6.0001e |Q| + t of Q; each 5e above becomes 6.0001e: |w0 - W0| <= 9.01e
// M0 + t, m at least (1 - 11.1e) times its exact value, Delta* = 18.1e Zmax
// S + 2^-38, and the margin's 48e Zmax S still exceeds 2 Delta* = 36.2e
// Zmax S + 2^-37 with the rounding of z_high + margin.
INLINE void depth_bounds(const lane_polygons *p, const lanes_t *denominator,
                         const lane_rects *r, lanes_t *top, lanes_t *bottom)
{
    lanes_t den = *denominator;
#ifdef QUOTIENTS_BY_RECIPROCAL
    lanes_t reciprocal = 1.0f / den;
#define OVER_DENOMINATOR(n) ((n) * reciprocal)
#define OVER_ABS_DENOMINATOR(n) ((n) * LANE_ABS(reciprocal))
#else
#define OVER_DENOMINATOR(n) ((n) / den)
#define OVER_ABS_DENOMINATOR(n) ((n) / LANE_ABS(den))
#endif
    lanes_t a = p->y1 - p->y2, b = p->x2 - p->x1, c = p->y2 - p->y0, d = p->x0 - p->x2;
    // Only pixels inside the polygon's box can take it: the rectangle is
    // cut to the box (the box meets it), whose corners need not be pixels.
    lanes_t left = IMAX(r->left, IMIN(p->x0, IMIN(p->x1, p->x2)));
    lanes_t right = IMIN(r->right, IMAX(p->x0, IMAX(p->x1, p->x2)));
    lanes_t top_y = IMAX(r->top, IMIN(p->y0, IMIN(p->y1, p->y2)));
    lanes_t bottom_y = IMIN(r->bottom, IMAX(p->y0, IMAX(p->y1, p->y2)));
    lanes_t dx_left = left - p->x2, dx_right = right - p->x2;
    lanes_t dy_top = top_y - p->y2, dy_bottom = bottom_y - p->y2;
    lanes_t z_high = (lanes_t)(-INFINITY), z_low = (lanes_t)(INFINITY);
    lanes_t w0_far = (lanes_t)(0.0f), w1_far = w0_far, w2_far = w0_far;
    // The rules' weights and depth at a corner, with their operations and
    // order; the corners' weights bound the weights' magnitudes.
#define CORNER(dx, dy) \
    { \
        lanes_t w0 = OVER_DENOMINATOR(a * (dx) + b * (dy)); \
        lanes_t w1 = OVER_DENOMINATOR(c * (dx) + d * (dy)); \
        lanes_t w2 = 1.0f - w0 - w1; \
        lanes_t z = w0 * p->z0 + w1 * p->z1 + w2 * p->z2; \
        z_high = IMAX(z_high, z); \
        z_low = IMIN(z_low, z); \
        w0_far = IMAX(w0_far, LANE_ABS(w0)); \
        w1_far = IMAX(w1_far, LANE_ABS(w1)); \
        w2_far = IMAX(w2_far, LANE_ABS(w2)); \
    }
    CORNER(dx_left, dy_top)
    CORNER(dx_right, dy_top)
    CORNER(dx_left, dy_bottom)
    CORNER(dx_right, dy_bottom)
#undef CORNER
    lanes_t dx_far = IMAX(LANE_ABS(dx_left), LANE_ABS(dx_right));
    lanes_t dy_far = IMAX(LANE_ABS(dy_top), LANE_ABS(dy_bottom));
    lanes_t m = OVER_ABS_DENOMINATOR(LANE_ABS(a) * dx_far + LANE_ABS(b) * dy_far +
                                     LANE_ABS(c) * dx_far + LANE_ABS(d) * dy_far);
#undef OVER_DENOMINATOR
#undef OVER_ABS_DENOMINATOR
    lanes_t z_far = IMAX(LANE_ABS(p->z0), IMAX(LANE_ABS(p->z1), LANE_ABS(p->z2)));
    lanes_t margin =
        (z_far * (w0_far + w1_far + w2_far + 1.0f + m) * 0x1p-20f + 0x1p-30f) * 3.0f;
    lanes_t high = z_high + margin;
    lanes_t low = z_low - margin;
    // |z| <= max(|low|, |high|) for z in [low, high]; |z| >= low where
    // low >= 0, >= -high where high <= 0, and >= 0 where the interval holds 0.
    *top = IMAX(LANE_ABS(low), LANE_ABS(high));
    *bottom = low > 0.0f ? low : (high < 0.0f ? -high : (lanes_t)(0.0f));
}
