// The CPU kernel's region and level 1 (cpu_raster_kernel.cl): which
// region a work-group draws, how the region divides into blocks, and the
// region's list, screened from every polygon by the group's first
// work-item.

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
// regions as region_deal.cl deals them; a larger group draws its own tile.
INLINE int group_region(pixel_area *region)
{
    int group_size = get_local_size(0) * get_local_size(1);
    int tile_width = compact_tile_width(group_size, get_global_size(0), get_global_size(1));
    int tile_height = group_size / tile_width;
    int tiles_across = get_global_size(0) / tile_width;
    int tiles_down = get_global_size(1) / tile_height;
    int join = group_size >= JOIN_FROM && group_size < JOIN_BELOW;
    int tile_x, tile_y, tiles_x, tiles_y;
    if (!deal_region(REGION_SIDE, tile_width, tile_height, tiles_across, tiles_down, join,
                     &tile_x, &tile_y, &tiles_x, &tiles_y)) {
        return 0;
    }
    region->left = tile_x * tile_width + get_global_offset(0);
    region->top = tile_y * tile_height + get_global_offset(1);
    region->right = region->left + tiles_x * tile_width - 1;
    region->bottom = region->top + tiles_y * tile_height - 1;
    return 1;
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

// A sub-tile: blocks first_x .. first_x + across - 1 of the region's rows
// of blocks first_y .. first_y + down - 1.
typedef struct {
    int first_x, first_y, across, down;
} sub_tile;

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

// length in *listed and its floor in *floor, screened with the stage
// arrays (each local array its own); `figures` gets the region's level 1
// figures. Returns the first polygon not screened: polygon_count,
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
                              __local float *restrict floor, __local uint *figures)
{
    CLOCK_START(cycles_from);
    pixel_area area = *region;
    screen screen_state;
    screen *s = &screen_state;
    start_screen(region_list, 1, box_index, stage_index, stage_top, stage_bottom, lanes,
                 figures, s);
    int next = STEP_LEFT_OUT(1) ? polygon_count : 0;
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
    sort_region_list(s->listed, s->index, spare, spare + REGION_CAPACITY);
    *listed = s->listed;
    *floor = s->floor;
    COUNT(figures, FIGURE_REGION_LISTED, s->listed);
    COUNT_CYCLES(figures, FIGURE_CYCLES_REGION, cycles_from);
    COUNT(figures, FIGURE_REGION_FULL, next < polygon_count);
    return next;
}
