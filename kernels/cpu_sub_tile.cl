// The CPU kernel's quads, sub-tiles and level 2 (cpu_raster_kernel.cl):
// how a region divides into sub-tiles of up to 4 x 4 blocks and the
// sub-tiles into quads of up to 3 x 3; a quad's list, screened from the
// region's list; and a sub-tile's list, screened from its quad's list (and
// from the polygons level 1 did not reach) and drawn with level 3,
// in batches where it would overflow; then its pixels go to the frame.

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

// Sub-tile (part_x, part_y) of the region's columns and rows of them.
INLINE void find_sub_tile_at(const region_layout *r, int part_x, int part_y, sub_tile *t)
{
    int parts_across = (r->blocks_across + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
    int parts_down = (r->blocks_down + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
    t->first_x = part_x * r->blocks_across / parts_across;
    t->first_y = part_y * r->blocks_down / parts_down;
    t->across = (part_x + 1) * r->blocks_across / parts_across - t->first_x;
    t->down = (part_y + 1) * r->blocks_down / parts_down - t->first_y;
}

// The pixels of sub-tile t, cut at the region's edges.
INLINE void sub_tile_area(const region_layout *r, const sub_tile *t, pixel_area *area)
{
    pixel_area last;
    block_area(r, t->first_x, t->first_y, area);
    block_area(r, t->first_x + t->across - 1, t->first_y + t->down - 1, &last);
    area->right = last.right;
    area->bottom = last.bottom;
}

// The region's sub-tiles are grouped into quads of at most QUAD_PARTS a
// side, as even as the sub-tiles allow, which level 2 screens from the
// region's list one after another; each sub-tile then screens the list of
// its quad, whose bounds are over a quarter of the region (80 x 80 pixels
// in 2 x 2 quads of 3 x 3, 3 x 2, 2 x 3 and 2 x 2 sub-tiles). A region of
// one sub-tile has no quad: its sub-tile screens the region's list.
#define QUAD_PARTS 3

// The region's sub-tiles across and down.
INLINE void sub_tile_grid(const region_layout *r, int *across, int *down)
{
    *across = (r->blocks_across + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
    *down = (r->blocks_down + SUB_TILE_BLOCKS - 1) / SUB_TILE_BLOCKS;
}

// The number of quads of a region (0 where it is one sub-tile).
INLINE int quad_count(const pixel_area *region)
{
    region_layout r;
    lay_out_region(region, &r);
    int across, down;
    sub_tile_grid(&r, &across, &down);
    if (across * down == 1) {
        return 0;
    }
    return ((across + QUAD_PARTS - 1) / QUAD_PARTS) * ((down + QUAD_PARTS - 1) / QUAD_PARTS);
}

// Quad `quad` (row-major) of the region: its first sub-tile column and
// row and its sub-tiles across and down.
INLINE void find_quad(const region_layout *r, int quad, int *first_x, int *first_y,
                      int *across, int *down)
{
    int parts_across, parts_down;
    sub_tile_grid(r, &parts_across, &parts_down);
    int quads_across = (parts_across + QUAD_PARTS - 1) / QUAD_PARTS;
    int quads_down = (parts_down + QUAD_PARTS - 1) / QUAD_PARTS;
    int quad_x = quad % quads_across, quad_y = quad / quads_across;
    *first_x = quad_x * parts_across / quads_across;
    *first_y = quad_y * parts_down / quads_down;
    *across = (quad_x + 1) * parts_across / quads_across - *first_x;
    *down = (quad_y + 1) * parts_down / quads_down - *first_y;
}

// The sub-tiles of quad `quad` (all of the region's where it has none).
INLINE int quad_sub_tiles(const pixel_area *region, int quad)
{
    region_layout r;
    lay_out_region(region, &r);
    int first_x, first_y, across, down;
    if (quad_count(region) == 0) {
        return 1;
    }
    find_quad(&r, quad, &first_x, &first_y, &across, &down);
    return across * down;
}

// Step `step` of a region's quads and sub-tiles, in the order they are
// drawn: each quad's screen, then its sub-tiles (all of the region's where
// it has no quads). Sets the quad and, for a sub-tile, its number in the
// quad; returns whether the step is a quad's screen.
INLINE int step_of(const pixel_area *region, int step, int *quad, int *part)
{
    int quads = quad_count(region);
    *quad = 0;
    *part = step;
    if (quads == 0) {
        return 0;
    }
    for (int q = 0; q < quads; q++) {
        int size = 1 + quad_sub_tiles(region, q);
        if (step < size) {
            *quad = q;
            *part = step - 1;
            return step == 0;
        }
        step -= size;
    }
    return 0;
}

// Sub-tile `part` (row-major) of quad `quad`, or of the region where it
// has no quad.
INLINE void find_sub_tile(const region_layout *r, int quad, int part, sub_tile *t)
{
    int first_x = 0, first_y = 0, across = 1, down = 1;
    if (quad_count(&r->area) != 0) {
        find_quad(r, quad, &first_x, &first_y, &across, &down);
    }
    find_sub_tile_at(r, first_x + part % across, first_y + part / across, t);
}

// Writes the sub-tile's pixels to the frame, in the view asked for, with
// the stage builds' mark (FRAME_MARK, 0 in others).
APART void write_sub_tile(const region_layout *r, const sub_tile *t, int polygon_count,
                          __global uint *frame_buffer, int width, int show_z_buffer,
                          __local const float *pixel_depth, __local const int *pixel_index,
                          uint mark)
{
    uint colour_step = colour_step_of(polygon_count);
    for (int b = 0; b < t->across * t->down; b++) {
        pixel_area a;
        block_area(r, t->first_x + b % t->across, t->first_y + b / t->across, &a);
        for (int y = a.top; y <= a.bottom; y++) {
            int row = b * BLOCK_PIXELS + (y - a.top) * r->block_width - a.left;
            for (int x = a.left; x <= a.right; x++) {
                frame_buffer[y * width + x] =
                    pixel_colour(pixel_index[row + x], pixel_depth[row + x], colour_step,
                                 show_z_buffer) |
                    mark;
            }
        }
    }
}

// Level 2 and 3 for one sub-tile of the region: its pixels start with no
// polygon; its list is screened from its quad's list (`list_count` packed
// entries in no order; or the region's, greatest bound first, where
// `sorted` is set), whose floor is `list_floor`, and then from polygon
// `resume` on, and drawn in batches. Leaves the sub-tile's pixels in
// pixel_depth and pixel_index.
INLINE void draw_sub_tile(__global const float *polygons, int polygon_count,
                          const region_layout *r, const sub_tile *t, __local const int *list,
                          int list_count, float list_floor, int sorted, int resume,
                          __local float *pixel_depth, __local int *pixel_index,
                          __local int *entry_lanes, __local float *scratch, screen *s,
                          __local uint *figures)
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
    COUNT(figures, FIGURE_SUB_TILES, 1);
    CLOCK_START(cycles_from);
    COUNT(figures, FIGURE_BLOCKS, blocks);
    pixel_area area;
    sub_tile_area(r, t, &area);
    s->listed = 0;
    s->floor = list_floor;
    float lowest = 0.0f; // the least depth the sub-tile's pixels hold
    int next_entry = 0;
    int next_polygon = resume;
    if (STEP_LEFT_OUT(4)) {
        next_entry = list_count;
        next_polygon = polygon_count;
    }
    for (;;) {
        while (s->listed <= LIST_CAPACITY - SCREEN_MARGIN) {
            float threshold = fmax(s->floor, lowest);
            if (next_entry < list_count && sorted) {
                // The region's bounds are greatest first, and a bound over
                // the region bounds the depth over the sub-tile too.
                if (PACKED_BOUND(list[next_entry]) < threshold) {
                    next_entry = list_count;
                    continue;
                }
                int lanes = min(LANES, list_count - next_entry);
                COUNT(figures, FIGURE_SUB_SCREENED, lanes);
                lane_int packed = *(__local const lane_int *)(list + next_entry);
                *(__local lane_int *)entry_lanes = PACKED_ENTRY(packed);
                screen_bounds(polygons, entry_lanes, lanes, &area, threshold, s);
                next_entry += LANES;
            } else if (next_entry < list_count) {
                // A bound over the quad bounds the depth over the sub-tile.
                int reaching = screen_packed(polygons, list, next_entry, list_count, &area,
                                             threshold, s);
                COUNT(figures, FIGURE_SUB_SCREENED, reaching);
                next_entry += LANES;
            } else if (next_polygon < polygon_count) {
                COUNT(figures, FIGURE_SUB_SCREENED, min(LANES, polygon_count - next_polygon));
                screen_boxes(polygons, next_polygon, polygon_count, &area, threshold, s);
                next_polygon += LANES;
            } else {
                break;
            }
            if (STEP_LEFT_OUT(5)) {
                s->sink += s->staged;
                s->staged = 0;
                s->listed = 0;
            }
            if (s->staged >= LANES) {
                test_staged(polygons, &area, LANES, s);
            }
        }
        finish_screen(polygons, &area, fmax(s->floor, lowest), s);
        COUNT_CYCLES(figures, FIGURE_CYCLES_SCREENS, cycles_from);
        int searched = next_entry >= list_count && next_polygon >= polygon_count;
        int count = s->listed;
        COUNT(figures, FIGURE_SUB_LISTED, count);
        COUNT(figures, FIGURE_SUB_BATCHES, 1);
        // The list is not sorted by bound: it comes in the order of the
        // region's list, greatest bound over the region first, which is
        // nearly as good an order to draw in, and sorting it took more
        // time (5 % of the frame) than drawing in its order saved.
        if (STEP_LEFT_OUT(6)) {
            count = 0;
        }
        if (count > 0) {
            draw_blocks(polygons, r, t, s->index, s->top, s->edges, count, s->floor,
                        pixel_depth, pixel_index, scratch, figures);
        }
        COUNT_CYCLES(figures, FIGURE_CYCLES_BLOCKS, cycles_from);
        lowest = INFINITY;
        for (int b = 0; b < blocks; b++) {
            __local float *depth = pixel_depth + b * BLOCK_PIXELS;
            for (int v = 0; v < BLOCK_VECTORS; v++) {
                lane_float z = *(__local const lane_float *)(depth + v * LANES);
                lowest = fmin(lowest, least_lane(&z));
            }
        }
        COUNT_CYCLES(figures, FIGURE_CYCLES_SCREENS, cycles_from);
        s->listed = 0;
        if (searched) {
            break;
        }
    }
}

// The list of quad `quad` of the region: the region's list
// (`region_count` entries, greatest bound first, floor `region_floor`)
// screened for the quad's pixels, packed, each entry with its bound over
// the quad, in no order. Returns its length, and its floor in *floor. The
// quad's list is a part of the region's, so that it holds as many entries.
NOT_INLINED int screen_quad(__global const float *polygons, __local const pixel_area *region,
                            int quad, __local const int *restrict region_list,
                            int region_count, float region_floor,
                            __local int *restrict quad_list, __local int *restrict box_index,
                            __local int *restrict stage_index,
                            __local float *restrict stage_top,
                            __local float *restrict stage_bottom,
                            __local float *restrict lanes, __local int *restrict entry_lanes,
                            __local float *restrict floor, __local uint *figures)
{
    pixel_area region_area = *region;
    region_layout r;
    lay_out_region(&region_area, &r);
    int first_x, first_y, across, down;
    find_quad(&r, quad, &first_x, &first_y, &across, &down);
    sub_tile first, last;
    find_sub_tile_at(&r, first_x, first_y, &first);
    find_sub_tile_at(&r, first_x + across - 1, first_y + down - 1, &last);
    pixel_area area, last_area;
    sub_tile_area(&r, &first, &area);
    sub_tile_area(&r, &last, &last_area);
    area.right = last_area.right;
    area.bottom = last_area.bottom;
    CLOCK_START(cycles_from);
    screen s;
    start_screen(quad_list, 1, box_index, stage_index, stage_top, stage_bottom, lanes, figures,
                 &s);
    s.level = SCREEN_QUAD;
    s.floor = region_floor;
    COUNT(figures, FIGURE_QUADS, 1);
    int next = STEP_LEFT_OUT(3) ? region_count : 0;
    // The region's bounds are greatest first, and a bound over the region
    // bounds the depth over the quad too.
    for (; next < region_count && !(PACKED_BOUND(region_list[next]) < s.floor); next += LANES) {
        int count = min(LANES, region_count - next);
        COUNT(figures, FIGURE_QUAD_SCREENED, count);
        lane_int packed = *(__local const lane_int *)(region_list + next);
        *(__local lane_int *)entry_lanes = PACKED_ENTRY(packed);
        screen_bounds(polygons, entry_lanes, count, &area, s.floor, &s);
        if (s.staged >= LANES) {
            test_staged(polygons, &area, LANES, &s);
        }
    }
    finish_screen(polygons, &area, s.floor, &s);
    COUNT(figures, FIGURE_QUAD_LISTED, s.listed);
    COUNT_CYCLES(figures, FIGURE_CYCLES_QUADS, cycles_from);
    *floor = s.floor;
    return s.listed;
}

// Sub-tile `part` of quad `quad` of the region: levels 2 and 3 from the
// quad's list (or the region's, where `sorted` is set), then from what
// level 1 left, and its pixels written to the frame; the sub-tile adds its
// figures to the region's. Every local array is its own (restrict), as it
// is where the compiler sees the kernel's arrays themselves.
NOT_INLINED void draw_part(__global const float *polygons, int polygon_count,
                           __global uint *frame_buffer, int width, int show_z_buffer,
                           __local const pixel_area *region, int quad, int part,
                           __local const int *restrict list, int list_count, float list_floor,
                           int sorted, int resume, __local int *restrict list_index,
                           __local float *restrict list_top,
                           __local uchar *restrict list_edges,
                           __local float *restrict pixel_depth,
                           __local int *restrict pixel_index, __local int *restrict box_index,
                           __local int *restrict stage_index,
                           __local float *restrict stage_top,
                           __local float *restrict stage_bottom,
                           __local float *restrict lanes, __local int *restrict entry_lanes,
                           __local float *restrict scratch, __local uint *figures)
{
    pixel_area area = *region;
    region_layout r;
    lay_out_region(&area, &r);
    sub_tile t;
    find_sub_tile(&r, quad, part, &t);
    screen s;
    start_screen(list_index, 0, box_index, stage_index, stage_top, stage_bottom, lanes, figures,
                 &s);
    s.top = list_top;
    s.edges = list_edges;
    draw_sub_tile(polygons, polygon_count, &r, &t, list, list_count, list_floor, sorted, resume,
                  pixel_depth, pixel_index, entry_lanes, scratch, &s, figures);
    write_sub_tile(&r, &t, polygon_count, frame_buffer, width, show_z_buffer, pixel_depth,
                   pixel_index, FRAME_MARK(&s));
}

// The group's region and its quads and sub-tiles, worked out by one
// work-item into the group's local variables; returns whether the group
// draws. A function of its own, as PoCL compiles the kernel's body once for
// each of its work-group launchers.
NOT_INLINED int plan_region(__local pixel_area *region, __local int *quads, __local int *parts)
{
    pixel_area area;
    if (!group_region(&area)) {
        return 0;
    }
    *region = area;
    *quads = quad_count(&area);
    *parts = sub_tile_count(&area);
    return 1;
}

// Step `step` of the region (step_of): a quad's list screened into
// quad_list (its length in *quad_listed, its floor in *quad_floor), or a
// sub-tile drawn from it (from the region's list where the region has no
// quads). A function of its own, as plan_region is.
NOT_INLINED void draw_step(__global const float *polygons, int polygon_count,
                           __global uint *frame_buffer, int width, int show_z_buffer,
                           __local const pixel_area *region, int step, int quads,
                           __local const int *restrict region_list, int region_count,
                           float region_floor, int region_resume,
                           __local int *restrict quad_list, __local int *restrict quad_listed,
                           __local float *restrict quad_floor,
                           __local int *restrict list_index, __local float *restrict list_top,
                           __local uchar *restrict list_edges,
                           __local float *restrict pixel_depth,
                           __local int *restrict pixel_index, __local int *restrict box_index,
                           __local int *restrict stage_index,
                           __local float *restrict stage_top,
                           __local float *restrict stage_bottom,
                           __local float *restrict lanes, __local int *restrict entry_lanes,
                           __local float *restrict scratch, __local uint *figures)
{
    pixel_area area = *region;
    int quad, part;
    if (step_of(&area, step, &quad, &part)) {
        *quad_listed = screen_quad(polygons, region, quad, region_list, region_count,
                                   region_floor, quad_list, box_index, stage_index, stage_top,
                                   stage_bottom, lanes, entry_lanes, quad_floor, figures);
        return;
    }
    // A region without quads draws its one sub-tile from its own list.
    int own = quads == 0;
    draw_part(polygons, polygon_count, frame_buffer, width, show_z_buffer, region, quad, part,
              own ? region_list : quad_list, own ? region_count : *quad_listed,
              own ? region_floor : *quad_floor, own, region_resume, list_index, list_top,
              list_edges, pixel_depth, pixel_index, box_index, stage_index, stage_top,
              stage_bottom, lanes, entry_lanes, scratch, figures);
}
