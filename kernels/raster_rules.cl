// The rules every pixel is drawn by, as the CPU and GPU kernels compute
// them, each with the rules' own float operations in the rules' order (the
// build writes this text in place where a kernel includes it, so that each
// installed kernel is one self-contained text). A pixel takes a polygon
// when the polygon's bounding box holds the pixel, its plane's depth there
// beats the pixel's, and the segment from the pixel to the far point
// crosses its edges an odd number of times.
//
// The tests here take one polygon's values as scalars and pixels in lanes:
// the CPU kernel runs them for a vector of a block's pixels, the GPU kernel
// for a work-item's one pixel. The includer first defines its lanes, as for
// interval_bounds.cl, which it includes after this:
//   lanes_t        float or float8 / float16
//   mask_t         int or int8 / int16, a comparison's result, and the
//                  pixels' polygon indices
//   LANE_ABS(x)    |x| lane by lane, the sign bit cleared
//   MASK_ZERO      (optional) declares mask_zero, a mask_t of 0 (below)
// A mask_t result is set (-1 in a vector lane, non-zero in a scalar) where
// the statement holds.

// Every device must evaluate a*b+c with two roundings, as written, so that
// frames are bit-identical across devices and with the host reference.
#pragma OPENCL FP_CONTRACT OFF

// Every helper is inlined, so that no record or vector it takes through a
// pointer stays in memory.
#define INLINE static inline __attribute__((always_inline))

// Each function here that combines comparisons first declares mask_zero
// (MASK_ZERO) and takes every comparison's mask xor-ed with it (KEPT). By
// default it is the constant 0, which changes nothing. clang turns logic
// on vector comparisons into logic on lanes of one bit, which a processor
// without mask registers (x86 before AVX-512) then has to pack into bytes
// and words and out again, three instructions a comparison; an includer
// for such a processor makes mask_zero a zero the compiler cannot see
// through, so that the masks stay the integer vectors they are.
#ifndef MASK_ZERO
#define MASK_ZERO const mask_t mask_zero = 0
#endif
#define KEPT(comparison) ((comparison) ^ mask_zero)

// The far point of every pixel's crossing segment.
#define FAR_X 10000.0f
#define FAR_Y 100000.0f

// One polygon's nine values.
typedef struct {
    float x0, y0, z0, x1, y1, z1, x2, y2, z2;
} polygon_values;

// The rules' denominator, with their operations and order, of the polygon
// `p` points to: its values are floats, or lanes of polygons, and so is the
// result.
#define DENOMINATOR(p) \
    (((p)->y1 - (p)->y2) * ((p)->x0 - (p)->x2) + ((p)->x2 - (p)->x1) * ((p)->y0 - (p)->y2))

// Set where the polygon's box holds pixel (px, py), the rules' box test:
// fmin and fmax pass a NaN by, and a NaN fails every comparison.
INLINE void box_holds(const polygon_values *p, const lanes_t *px, const lanes_t *py,
                      mask_t *holds)
{
    float smallest_x = fmin(p->x0, fmin(p->x1, p->x2));
    float largest_x = fmax(p->x0, fmax(p->x1, p->x2));
    float smallest_y = fmin(p->y0, fmin(p->y1, p->y2));
    float largest_y = fmax(p->y0, fmax(p->y1, p->y2));
    MASK_ZERO;
    *holds = KEPT(smallest_x <= *px) & KEPT(*px <= largest_x) & KEPT(smallest_y <= *py) &
             KEPT(*py <= largest_y);
}

// The depth of the polygon's plane at pixel (px, py), made non-negative, as
// the rules compute it.
INLINE void plane_depth(const polygon_values *p, const lanes_t *px, const lanes_t *py,
                        lanes_t *z)
{
    float denominator = DENOMINATOR(p);
    lanes_t w0 = ((p->y1 - p->y2) * (*px - p->x2) + (p->x2 - p->x1) * (*py - p->y2)) / denominator;
    lanes_t w1 = ((p->y2 - p->y0) * (*px - p->x2) + (p->x0 - p->x2) * (*py - p->y2)) / denominator;
    lanes_t w2 = 1.0f - w0 - w1;
    lanes_t depth = w0 * p->z0 + w1 * p->z1 + w2 * p->z2;
    // The rules negate z < 0. fabs differs only for -0 (to +0) and a NaN's
    // sign: both compare alike in depth_wins, and a pixel never takes a zero
    // depth.
    *z = LANE_ABS(depth);
}

// Set where depth z beats the pixel's z_pixel, which polygon pixel_index
// gave it, in the order-free form of the rules' strict > in index order:
// greater, or equal from a lower index. A NaN depth never passes, and a
// pixel's starting depth 0 belongs to no polygon (index -1).
INLINE void depth_wins(const lanes_t *z, const lanes_t *z_pixel, int polygon,
                       const mask_t *pixel_index, mask_t *wins)
{
    MASK_ZERO;
    *wins = KEPT(*z > *z_pixel) |
            (KEPT(*z == *z_pixel) & KEPT((mask_t)(polygon) < *pixel_index));
}

// The rules' crossing test of the segment from pixel (a, b) to the far
// point against the edge (p, q)-(r, s), with their operations, operands and
// order; det == 0 (parallel or collinear segments) counts as a crossing.
INLINE void pixels_cross(const lanes_t *a_in, const lanes_t *b_in, float p, float q, float r,
                         float s, mask_t *cross)
{
    lanes_t a = *a_in, b = *b_in;
    lanes_t det = ((lanes_t)(FAR_X) - a) * (s - q) - (r - p) * ((lanes_t)(FAR_Y) - b);
    lanes_t lambda = ((s - q) * (r - a) + (p - r) * (s - b)) / det;
    lanes_t gamma = ((b - (lanes_t)(FAR_Y)) * (r - a) + ((lanes_t)(FAR_X) - a) * (s - b)) / det;
    MASK_ZERO;
    *cross = KEPT(det == 0.0f) | (KEPT(0.0f < lambda) & KEPT(lambda < 1.0f) &
                                  KEPT(0.0f < gamma) & KEPT(gamma < 1.0f));
}

// Set where pixel (px, py)'s crossing count is odd, which the rules take as
// inside: the xor of the three edges' tests.
INLINE void crossing_odd(const polygon_values *p, const lanes_t *px, const lanes_t *py,
                         mask_t *odd)
{
    mask_t cross0, cross1, cross2;
    pixels_cross(px, py, p->x0, p->y0, p->x1, p->y1, &cross0);
    pixels_cross(px, py, p->x1, p->y1, p->x2, p->y2, &cross1);
    pixels_cross(px, py, p->x2, p->y2, p->x0, p->y0, &cross2);
    *odd = cross0 ^ cross1 ^ cross2;
}

// The colour ramp's step per polygon index, the rules' truncating division
// first. Only a winning polygon divides in the rules; with no polygon
// nothing does.
INLINE uint colour_step_of(int polygon_count)
{
    return polygon_count > 0 ? 0xFFFFFFFFu / (uint)polygon_count : 0u;
}

// A pixel's colour, for the polygon it shows (-1: the background) and its
// depth: the colour ramp over the index, or the depth view's grey.
INLINE uint pixel_colour(int winner, float depth, uint colour_step, int show_z_buffer)
{
    if (show_z_buffer == 0) {
        return winner < 0 ? 0x22222222u : colour_step * (uint)(winner + 1);
    }
    float norm_z = clamp(depth, 0.0f, 800.0f) / 800.0f;
    uint intensity = (uchar)(norm_z * 255.0f); // truncation toward zero
    return 0xFF000000u | intensity << 16 | intensity << 8 | intensity;
}
