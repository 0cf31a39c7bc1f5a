// The CPU kernel's hooks for the stage benchmark (bench/cpu_stage_bench.cpp),
// which builds it with one of three options that the program never sets:
//
// - STAGE_FIGURES makes a region write figure k of its drawing (FIGURE_*
//   below: how many polygons each level keeps, and the cycles each level
//   took) at its k-th pixel in row order, as FIGURE_TAG | k << 23 | the
//   figure (below 2^23), and its other pixels with the top four bits set;
// - STAGE_CYCLES does the same with the cycles alone, which counting the
//   others would lengthen;
// - STOP_AFTER=n leaves out all work after step n of a frame (1: level 1's
//   box test, 2: level 1, 3: the quads' lists, 4: level 2's box test and
//   bound, 5: level 2 with its lists sorted; 6, the default, leaves out
//   nothing), so that the time of each step is the difference between two
//   builds.
//
// Frames are then not what the rules draw. In other builds the hooks do
// nothing.

#ifndef STOP_AFTER
#define STOP_AFTER 6
#endif
// Whether the build leaves out step `step`, and with it every later one.
#define STEP_LEFT_OUT(step) (STOP_AFTER < (step))

// The figures of a region, summed over its quads, sub-tiles and blocks.
#define FIGURE_REGION_BOX 0      // polygons whose box meets the region
#define FIGURE_REGION_STAGED 1   // of them, depth bound reaching the region's threshold
#define FIGURE_REGION_LISTED 2   // of them, in the region's list after parity and floor
#define FIGURE_REGION_FULL 3     // 1 where the region's list could not hold them all
#define FIGURE_QUADS 4           // quads
#define FIGURE_QUAD_SCREENED 5   // polygons screened for a quad
#define FIGURE_QUAD_BOX 6        // of them, box meeting the quad
#define FIGURE_QUAD_STAGED 7     // of them, depth bound reaching the quad's threshold
#define FIGURE_QUAD_LISTED 8     // of them, listed after parity and floor
#define FIGURE_SUB_TILES 9       // sub-tiles
#define FIGURE_SUB_SCREENED 10   // polygons screened for a sub-tile
#define FIGURE_SUB_BOX 11        // of them, box meeting the sub-tile
#define FIGURE_SUB_STAGED 12     // of them, depth bound reaching the sub-tile's threshold
#define FIGURE_SUB_LISTED 13     // of them, listed after parity and floor
#define FIGURE_SUB_BATCHES 14    // batches drawn
#define FIGURE_BLOCKS 15         // blocks
#define FIGURE_BLOCK_TESTS 16    // listed polygons tested against a block
#define FIGURE_EXACT 17          // pixel-polygon pairs given the exact rules
#define FIGURE_CROSSING 18       // of them, with the crossing count (some depth wins)
#define FIGURE_CHANGED 19        // pixels that change
// Cycles of the processor's time-stamp counter, in sixteens, each level took
// (0 where the compiler has no such counter): level 1, the quads' screens,
// the sub-tiles' screens (level 2) and their blocks (level 3).
#define FIGURE_CYCLES_REGION 20
#define FIGURE_CYCLES_QUADS 21
#define FIGURE_CYCLES_SCREENS 22
#define FIGURE_CYCLES_BLOCKS 23
#define FIGURES 24

// A screen's figure: the region's, for the region's list (the packed one),
// or the sub-tile's.
#define SCREEN_REGION 1
#define SCREEN_QUAD 2
#define SCREEN_SUB_TILE 3
#define SCREEN_FIGURE(s, name) \
    ((s)->level == SCREEN_REGION ? FIGURE_REGION_##name \
                                 : (s)->level == SCREEN_QUAD ? FIGURE_QUAD_##name : FIGURE_SUB_##name)

// The region's figures are in local memory, where the work-item that draws
// counts them (one at a time: level 1, then each sub-tile); other builds
// have a null pointer for them, which nothing reads.
#if defined(STAGE_FIGURES) || defined(STAGE_CYCLES)
#define REGION_FIGURES(name) __local uint name[FIGURES]
#define ADD_TO_FIGURE(figures, figure, n) ((figures)[figure] += (n))
#ifdef STAGE_FIGURES
#define COUNT(figures, figure, n) ADD_TO_FIGURE(figures, figure, n)
#else
#define COUNT(figures, figure, n) ((void)0)
#endif
// The time-stamp counter's low 32 bits, and the cycles since `start`
// added to figure `figure` (in sixteens), `start` moved on to now.
#if defined(__has_builtin)
#if __has_builtin(__builtin_readcyclecounter)
#define STAGE_CLOCK() ((uint)__builtin_readcyclecounter())
#endif
#endif
#ifndef STAGE_CLOCK
#define STAGE_CLOCK() 0u
#endif
#define CLOCK_START(name) uint name = STAGE_CLOCK()
#define COUNT_CYCLES(figures, figure, start) \
    { \
        uint now = STAGE_CLOCK(); \
        ADD_TO_FIGURE(figures, figure, (now - (start)) >> 4); \
        (start) = now; \
    }
#define CLEAR_FIGURES(figures) \
    for (int figure = 0; figure < FIGURES; figure++) { \
        (figures)[figure] = 0; \
    }
#define WRITE_FIGURES(figures, region, frame_buffer, width, me, group_size) \
    write_figures(figures, region, frame_buffer, width, me, group_size)

// Figure k at the region's k-th pixel, tagged, over what its sub-tile
// wrote there; the group's work-items share the figures.
#define FIGURE_TAG 0xE0000000u
INLINE void write_figures(__local const uint *figures, __local const pixel_area *region,
                          __global uint *frame_buffer, int width, int me, int group_size)
{
    int region_width = region->right - region->left + 1;
    int region_pixels = region_width * (region->bottom - region->top + 1);
    for (int k = me; k < FIGURES && k < region_pixels; k += group_size) {
        frame_buffer[(region->top + k / region_width) * width + region->left + k % region_width] =
            FIGURE_TAG | (uint)k << 23 | (figures[k] & 0x7FFFFFu);
    }
}
#else
#define REGION_FIGURES(name) __local uint *const name = 0
#define COUNT(figures, figure, n) ((void)0)
#define CLOCK_START(name)
#define COUNT_CYCLES(figures, figure, start)
#define CLEAR_FIGURES(figures)
#define WRITE_FIGURES(figures, region, frame_buffer, width, me, group_size)
#endif

// What the stage builds mark a sub-tile's pixels with, or-ed into each: a
// STAGE_FIGURES or STAGE_CYCLES build the top four bits, a STOP_AFTER build
// the screen's sink (what it kept of the work before the steps left out, so
// that the compiler keeps that work); 0 in others.
#if defined(STAGE_FIGURES) || defined(STAGE_CYCLES)
#define FRAME_MARK(s) 0xF0000000u
#elif STOP_AFTER < 6
#define FRAME_MARK(s) ((s)->sink)
#else
#define FRAME_MARK(s) 0u
#endif
