// The CPU kernel's blocks and level 3 (cpu_raster_kernel.cl): a sub-tile's
// listed candidates tested against a block of 16 pixels a vector at a
// time, and the exact rules for the block's pixels in vector lanes for
// each that passes.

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
                            __local int *pixel_index, const polygon_values *p, int polygon,
                            int known_odd, __local uint *figures)
{
    lane_float px = *(__local const lane_float *)coordinates;
    lane_float py = *(__local const lane_float *)(coordinates + LANES);
    lane_float z_pixel = *(__local const lane_float *)pixel_depth;
    COUNT(figures, FIGURE_EXACT, LANES);
    lane_int take;
    box_holds(p, &px, &py, &take);
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    lane_int index = *(__local const lane_int *)pixel_index;
    lane_float z;
    lane_int wins;
    plane_depth(p, &px, &py, &z);
    depth_wins(&z, &z_pixel, polygon, &index, &wins);
    take &= wins;
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    if (!known_odd) {
        COUNT(figures, FIGURE_CROSSING, LANES);
        lane_int odd;
        crossing_odd(p, &px, &py, &odd);
        take &= odd;
    }
    COUNT(figures, FIGURE_CHANGED, popcount(lane_bits(&take)));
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
                       __local float *scratch, __local uint *figures)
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
        COUNT(figures, FIGURE_BLOCK_TESTS, popcount(lane_bits(&used)));
        keep &= used;
        if (!any_lane(&keep)) {
            continue;
        }
        lane_float denominator = DENOMINATOR(&c), bound, bottom;
        lane_int tamed;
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
            known_parity(&c, &block_rect, &even, &block_odd);
            bits &= ~(open & lane_bits(&even));
            known_odd |= open & lane_bits(&block_odd);
        }
        *(__local lane_float *)bounds = bound;
        while (bits != 0) {
            int k = take_lowest_bit(&bits);
            int entry = group_first + k;
            __local const float *f = fields + entry;
            polygon_values values = {f[0], f[LIST_CAPACITY], f[2 * LIST_CAPACITY],
                                     f[3 * LIST_CAPACITY], f[4 * LIST_CAPACITY],
                                     f[5 * LIST_CAPACITY], f[6 * LIST_CAPACITY],
                                     f[7 * LIST_CAPACITY], f[8 * LIST_CAPACITY]};
            for (int v = 0; v < BLOCK_VECTORS; v++) {
                if (bounds[k] < fmax(floor, least[v])) {
                    continue;
                }
                least[v] = draw_on_pixels(coordinates + 2 * LANES * v, pixel_depth + v * LANES,
                                          pixel_index + v * LANES, &values,
                                          POLYGON_OF(list_index[entry]), (known_odd >> k) & 1,
                                          figures);
            }
        }
    }
}
