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
// - The region's sub-tiles (at most 4 x 4 blocks of 16 pixels) are grouped
//   into quads of at most 3 x 3 (2 x 2 quads of an 80 x 80 region). Each
//   quad screens the region's list the same way for its rectangle: a
//   polygon's bound over the region bounds it over the quad too, so once a
//   listed bound is below the quad's floor, so is every later one. A
//   polygon whose parity is known to be odd on the region is odd on the
//   quad: it is not tested again. The survivors form the quad's list, with
//   their bounds over the quad, in no order.
// - Level 2 does the same for each sub-tile of the quad, from the quad's
//   list, testing only the entries whose bound over the quad reaches the
//   sub-tile's threshold (its floor, or the least depth its pixels hold
//   after a batch was drawn). The survivors form the sub-tile's list, in
//   the region list's order, each with its bound over the sub-tile and the
//   classification of its three edges there where its parity was tested.
// - Level 3 tests each listed polygon, in list order, against all of the
//   sub-tile's blocks of 16 pixels (4 x 4, or 8 x 2 or 16 x 1 where the
//   region is flatter) at once, a block in each vector lane: box, depth
//   bound against the block's least depth so far, and parity where it is
//   provably even on the whole block (only the edges the sub-tile left
//   unknown are classified again). The exact rules then run for the pixels
//   of each block it passes, in vector lanes, a tie going to the lower
//   index; a polygon whose parity is known to be odd on the block needs no
//   crossing count. A listed polygon whose bound over the sub-tile is
//   below a block's least depth is not tested against that block.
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
// - The region's first work-item does level 1; then the quads are screened
//   and their sub-tiles drawn one after another, as they share the group's
//   local arrays, each by a work-item of the group (a barrier between
//   them). A CPU runtime runs a group's work-items one after another on one
//   thread, so nothing is lost by it.
//
// SIMD must be written out, in vectors of LANES lanes: 16 where the
// processor has 256-bit registers for integers as well as floats (AVX2 and
// AVX-512), 8 otherwise. On AVX2 a vector of 16 lanes takes two registers,
// whose instructions the processor overlaps: 6 % less time a frame than 8
// lanes, 15 % with its masks kept as integers (MASK_ZERO below), and the
// first launch's compile no longer than 8 lanes' was, the kernel's longest
// functions being split (APART). The screens put a polygon in each
// lane; level 3 a block in each lane for its tests, and a pixel in each for
// the exact rules. Lane-wise arithmetic, comparisons, fmin, fmax and fabs
// are the same IEEE operations as their scalar forms.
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
//
// The kernel's parts are files of their own, which the build writes in
// place where this file includes them, each after those it builds on: the
// rules it shares with the GPU kernel (raster_rules.cl), their interval
// tests (interval_bounds.cl) and corner depth bounds (corner_bounds.cl),
// then
//   cpu_stage_figures.cl  the stage benchmark's hooks, no code in other builds
//   cpu_lanes.cl          vector helpers, and the loads of polygons into lanes
//   cpu_screen.cl         the screens that levels 1 and 2 run for a rectangle
//   region_deal.cl        how the tiles are dealt to groups as regions (shared)
//   cpu_region.cl         a group's region, and level 1
//   cpu_block.cl          level 3, for a block
//   cpu_sub_tile.cl       the quads, and level 2, for a sub-tile, which draws
//                         its blocks
// and the kernel at the end of this file finds the group's region, has
// level 1 screen it and screens its quads and draws their sub-tiles one
// after another.

// The vectors' width, and their types; a build option may ask for either.
#ifndef LANES
#if defined(__AVX512F__) || defined(__AVX2__)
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
#define CONVERT_LANE_FLOAT(x) \
    (float16)(convert_float4((x).s0123), convert_float4((x).s4567), \
              convert_float4((x).s89ab), convert_float4((x).scdef))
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
#define CONVERT_LANE_FLOAT(x) (float8)(convert_float4((x).lo), convert_float4((x).hi))
#define LANE_NUMBERS (int8)(0, 1, 2, 3, 4, 5, 6, 7)
#define LANE_WEIGHTS (int8)(1, 2, 4, 8, 16, 32, 64, 128)
#define EACH_LANE(F) F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)
#endif

// The widest vectors, for which the local arrays are sized.
#define MAX_LANES 16

// Lane-wise fabs with the builtin's result: the sign bit cleared.
#define VABS(a) AS_LANE_FLOAT(AS_LANE_UINT(a) & (0x7FFFFFFFu))

// The rules, for one polygon and a vector of pixels.
typedef lane_float lanes_t;
typedef lane_int mask_t;
#define LANE_ABS(x) VABS(x)
// Where a vector spans two registers and the processor has no mask
// registers (AVX2), each function's mask_zero (raster_rules.cl) is read
// from a volatile variable, which the compiler cannot see through, so that
// the masks stay vectors of integers: a tenth less time a frame with 16
// lanes on AVX2, none with 8 (there the compiler packs few of them) and a
// little more on SSE.
#if LANES == 16 && defined(__SSE2__) && !defined(__AVX512F__)
#define MASK_ZERO \
    volatile int mask_zero_word = 0; \
    const mask_t mask_zero = (mask_t)(mask_zero_word)
#endif
#include "raster_rules.cl"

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
#define LANE_MASK(m) (m)
#include "interval_bounds.cl"
// The bounds' nine quotients by a polygon's denominator as products with
// its reciprocal: a division takes several times a product's time here.
#define QUOTIENTS_BY_RECIPROCAL
#include "corner_bounds.cl"

// A rectangle of pixels, first and last column and row, inclusive.
typedef struct {
    int left, right, top, bottom;
} pixel_area;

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
#ifndef REGION_SIDE
#define REGION_SIDE 80
#endif
#define REGION_CAPACITY 3072
#define LIST_CAPACITY 384
// A quad's list holds at most the region's entries; the region's list is
// sorted through its space, which it needs only after: a spare entry each,
// and 256 counts.
#define QUAD_CAPACITY (REGION_CAPACITY + 256)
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

// Every helper is inlined (INLINE) but for those that hold the bulk of the
// kernel and take no vector (the group's plan and its steps, level 1, a
// quad's screen, a sub-tile, and the screens' steps, which each have
// several callers): PoCL compiles the kernel's body into each of its
// work-group launchers (three copies on PoCL 3.1, each optimized and
// compiled to machine code again), and an inlined helper once for every
// call, but a function that is not inlined once. They are
// not static, so that no interprocedural pass puts the local arrays'
// addresses into them: PoCL makes the kernel's local arrays arguments of
// the kernel alone, and crashes on a function that names one.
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
// Where a vector spans two registers (AVX2) the compiler has twice the code
// to handle, and PoCL's first launch compiles a long function more slowly
// than the same code in a few: there a sub-tile's level 3, its pixels'
// writing, a screen's end and the loads of listed polygons are functions
// of their own (APART), and a polygon's three edges are tested in a loop
// the compiler keeps (EDGE_LOOP), which took 0.1 s off the whole first run
// and less than 1 % more time a frame; elsewhere they are inlined and
// unrolled, 1.5 % faster on AVX-512, whose first launch is short anyway.
#if LANES == 16 && !defined(__AVX512F__)
#define APART NOT_INLINED
#define EDGE_LOOP _Pragma("unroll 1")
#else
#define APART INLINE
#define EDGE_LOOP _Pragma("unroll")
#endif

#include "cpu_stage_figures.cl"
#include "cpu_lanes.cl"
#include "cpu_screen.cl"
#include "region_deal.cl"
#include "cpu_region.cl"
#include "cpu_block.cl"
#include "cpu_sub_tile.cl"

__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,
                            int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)
{
    // Vectors of these arrays are read and written whole.
#define VECTOR_ALIGNED __attribute__((aligned(64)))
    // The region's list, its bounds packed into its entries.
    __local int region_list[REGION_CAPACITY] VECTOR_ALIGNED;
    // A quad's list, packed as the region's; before it, the region list's
    // sort takes its space for a spare array and counts.
    __local int quad_list[QUAD_CAPACITY] VECTOR_ALIGNED;
    // A sub-tile's list.
    __local int list_index[LIST_CAPACITY] VECTOR_ALIGNED;
    __local float list_top[LIST_CAPACITY];
    __local uchar list_edges[LIST_CAPACITY];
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
    __local float block_scratch[3 * SUB_TILE_BLOCKS * SUB_TILE_BLOCKS] VECTOR_ALIGNED;

    // The group's region, worked out once, and what level 1 leaves for the
    // sub-tiles.
    __local pixel_area region;
    __local int draws, quads, parts, region_count, region_resume, quad_listed;
    __local float region_floor, quad_floor;
    REGION_FIGURES(region_figures);

    int me = get_local_id(1) * get_local_size(0) + get_local_id(0);
    int group_size = get_local_size(0) * get_local_size(1);
    if (me == 0) {
        draws = plan_region(&region, &quads, &parts);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (!draws) {
        return;
    }
    // The region and the results go by their local variables: the address
    // of a private one would make PoCL keep a copy of it for every
    // work-item.
    if (me == 0) {
        CLEAR_FIGURES(region_figures);
        region_resume = screen_region(polygons, polygon_count, &region, region_list,
                                      quad_list, box_index, stage_index,
                                      stage_top, stage_bottom, screen_lanes, &region_count,
                                      &region_floor, region_figures);
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // The quads' lists are screened and their sub-tiles drawn one after
    // another (each quad's before its sub-tiles), as they share the local
    // arrays, each by a work-item of its
    // own where the group has enough, spread as far apart as the group
    // allows and past the first: Mesa's llvmpipe runs a group's work-items
    // in vectors of 8 and ends every loop of a vector once its loops have
    // run 65,535 iterations in all, which a whole region would overrun.
    // Little lives across the barriers: a CPU runtime keeps a copy of every
    // such value for every work-item.
    // One loop with one barrier, whose steps are the quads' screens and
    // the sub-tiles in turn (step_of): PoCL compiles a barrier in nested
    // loops into far more code.
    int steps = quads + parts;
    int stride = max(1, group_size / (steps + 1));
    for (int step = 0; step < steps; step++) {
        if (me == min((step + 1) * stride, group_size - 1)) {
            draw_step(polygons, polygon_count, frame_buffer, WIDTH, SHOW_Z_BUFFER, &region,
                      step, quads, region_list, region_count, region_floor, region_resume,
                      quad_list, &quad_listed, &quad_floor, list_index, list_top, list_edges,
                      pixel_depth, pixel_index, box_index, stage_index, stage_top,
                      stage_bottom, screen_lanes, entry_lanes, block_scratch, region_figures);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    WRITE_FIGURES(region_figures, &region, frame_buffer, WIDTH, me, group_size);
}
