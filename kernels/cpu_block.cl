// The CPU kernel's blocks and level 3 (cpu_raster_kernel.cl): each of a
// sub-tile's listed candidates tested against the sub-tile's blocks of 16
// pixels, a block in each vector lane, and the exact rules for a block's
// pixels in vector lanes where it passes.

// The blocks of a sub-tile in lanes: block b (row-major in the sub-tile)
// is lane b % LANES of group b / LANES.
#define SUB_TILE_BLOCK_COUNT (SUB_TILE_BLOCKS * SUB_TILE_BLOCKS)
#define BLOCK_GROUPS (SUB_TILE_BLOCK_COUNT / LANES)

// The first column and row of block b of sub-tile t.
INLINE void block_origin(const region_layout *r, const sub_tile *t, int b, int *x, int *y)
{
    *x = r->area.left + (t->first_x + b % t->across) * r->block_width;
    *y = r->area.top + (t->first_y + b / t->across) * r->block_height;
}

// The rectangles of the blocks of group g of sub-tile t, cut at the
// region's edges, and the lanes that hold one of its blocks.
INLINE void block_rects(const region_layout *r, const sub_tile *t, int g, lane_rects *rects,
                        lane_int *present)
{
    lane_int b = (lane_int)(g * LANES) + LANE_NUMBERS;
    lane_int left = (lane_int)(r->area.left) + ((lane_int)(t->first_x) + b % t->across) *
                                                   r->block_width;
    lane_int top = (lane_int)(r->area.top) + ((lane_int)(t->first_y) + b / t->across) *
                                                 r->block_height;
    rects->left = CONVERT_LANE_FLOAT(left);
    rects->top = CONVERT_LANE_FLOAT(top);
    lane_int right = left + (r->block_width - 1), bottom = top + (r->block_height - 1);
    lane_int region_right = (lane_int)(r->area.right), region_bottom = (lane_int)(r->area.bottom);
    rects->right = CONVERT_LANE_FLOAT(right < region_right ? right : region_right);
    rects->bottom = CONVERT_LANE_FLOAT(bottom < region_bottom ? bottom : region_bottom);
    MASK_ZERO;
    *present = KEPT(b < (lane_int)(t->across * t->down));
}

// The float coordinates of pixel vector v of the block whose first pixel
// is (x, y), as the rules convert ids: lane k is the block's pixel
// v * LANES + k in row-major order. A block cut at the region's edge has
// pixels past it; they hold depth +inf, which no polygon beats.
INLINE void pixel_coordinates(const region_layout *r, int x, int y, int v, lane_float *px,
                              lane_float *py)
{
    lane_int k = (lane_int)(v * LANES) + LANE_NUMBERS;
    *px = CONVERT_LANE_FLOAT((lane_int)(x) + (k & (r->block_width - 1)));
    *py = CONVERT_LANE_FLOAT((lane_int)(y) + (k >> r->block_shift));
}

// The rules' crossing parity at each pixel of a block (crossing_odd), where
// an edge whose crossing is the same at every pixel of the block (`edges`,
// EDGE_CODE: classify_edge's result on the block) counts as classify_edge
// found it, and only the others are tested pixel by pixel. A known edge's
// crossing is bit 1 of its code; the parity of the known ones is applied
// by a comparison, not by an xor with all lanes set (which Oclgrind 21.10
// gets wrong for a vector of comparisons).
INLINE void crossing_odd_on_block(const polygon_values *p, const lane_float *px,
                                  const lane_float *py, uint edges, lane_int *odd)
{
    // The edges in turn: a vertex and the next.
    float xs[3] = {p->x0, p->x1, p->x2}, ys[3] = {p->y0, p->y1, p->y2};
    lane_int tested = (lane_int)(0);
    EDGE_LOOP
    for (int e = 0; e < 3; e++) {
        if (EDGE_CODE(edges, e) == 0) {
            int next = e == 2 ? 0 : e + 1;
            lane_int cross;
            pixels_cross(px, py, xs[e], ys[e], xs[next], ys[next], &cross);
            tested ^= cross;
        }
    }
    // Unknown edges' codes are 0, so that only the known ones count here.
    int known_crossings =
        ((EDGE_CODE(edges, 0) ^ EDGE_CODE(edges, 1) ^ EDGE_CODE(edges, 2)) >> 1) & 1;
    MASK_ZERO;
    *odd = known_crossings ? KEPT(tested == (lane_int)(0)) : tested;
}

// The exact rules for one vector of a block's pixels and one polygon (its
// nine values and index): every lane makes the box test, the depth test
// and, unless the polygon's parity is known to be odd there, the crossing
// count of its own pixel (of the edges `edges` leaves unknown on the
// block), and takes the polygon where all pass, a tie in depth going to the
// lower index. Returns the vector's least depth.
INLINE float draw_on_pixels(const lane_float *px, const lane_float *py,
                            __local float *pixel_depth, __local int *pixel_index,
                            const polygon_values *p, int polygon, int known_odd, uint edges,
                            __local uint *figures)
{
    lane_float z_pixel = *(__local const lane_float *)pixel_depth;
    COUNT(figures, FIGURE_EXACT, LANES);
    lane_int take;
    box_holds(p, px, py, &take);
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    lane_int index = *(__local const lane_int *)pixel_index;
    lane_float z;
    lane_int wins;
    plane_depth(p, px, py, &z);
    depth_wins(&z, &z_pixel, polygon, &index, &wins);
    take &= wins;
    if (!any_lane(&take)) {
        return least_lane(&z_pixel);
    }
    if (!known_odd) {
        COUNT(figures, FIGURE_CROSSING, LANES);
        lane_int odd;
        crossing_odd_on_block(p, px, py, edges, &odd);
        take &= odd;
    }
    COUNT(figures, FIGURE_CHANGED, popcount(lane_bits(&take)));
    // A mask lane is -1 or 0, so ?: picks as select() would.
    z_pixel = take ? z : z_pixel;
    *(__local lane_float *)pixel_depth = z_pixel;
    *(__local lane_int *)pixel_index = take ? (lane_int)(polygon) : index;
    return least_lane(&z_pixel);
}

// known_parity for a polygon (its values, alike in every lane) on blocks (a
// lane each) inside the rectangle its edges' codes were found on (`edges`,
// EDGE_CODE): an edge known there is known alike on every block, and only
// the others are classified for the blocks.
INLINE void parity_on_blocks(const polygon_values *v, const lane_rects *rects, uint edges,
                             lane_int *even, lane_int *odd, lane_int *codes)
{
    float xs[3] = {v->x0, v->x1, v->x2}, ys[3] = {v->y0, v->y1, v->y2};
    MASK_ZERO;
    // Lanes where some edge is unknown, gathered by or-ing: Oclgrind 21.10
    // gets a loop's mask wrong that starts with every lane set, as it gets
    // a mask's complement wrong (cpu_lanes.cl).
    lane_int unknown = (lane_int)(0), crossings = (lane_int)(0), all = (lane_int)(0);
    EDGE_LOOP
    for (int e = 0; e < 3; e++) {
        lane_int code = (lane_int)(EDGE_CODE(edges, e));
        if (EDGE_CODE(edges, e) == 0) {
            int next = e == 2 ? 0 : e + 1;
            lane_float p = (lane_float)(xs[e]), q = (lane_float)(ys[e]);
            lane_float r = (lane_float)(xs[next]), t = (lane_float)(ys[next]);
            classify_edge(rects, &p, &q, &r, &t, &code);
        }
        unknown |= KEPT(code == (lane_int)(0));
        crossings ^= code;
        all |= code << (2 * e);
    }
    lane_int known = KEPT(unknown == (lane_int)(0));
    *even = known & KEPT((crossings & 2) == 0);
    *odd = known & KEPT((crossings & 2) != 0);
    *codes = all;
}

// Level 3 for the blocks of sub-tile t, whose pixels hold pixel_depth and
// pixel_index, for the batch's `count` listed candidates, in list order.
// Each candidate is tested against the sub-tile's blocks, a lane for each
// (box, depth bound against the block's least depth so far, and known even
// parity), and the exact rules run for each block it passes, so that every
// block sees the candidates in list order and tests each against what its
// pixels hold by then. A candidate whose depth bound is below a depth the
// block's pixels hold, or will end with (the floor), cannot be what a
// pixel ends with: where its bound over the sub-tile is, it is not tested
// against the block at all. `scratch` holds 3 * SUB_TILE_BLOCK_COUNT
// floats.
APART void draw_blocks(__global const float *polygons, const region_layout *r,
                       const sub_tile *t, __local const int *list_index,
                       __local const float *list_top, __local const uchar *list_edges, int count,
                       float floor, __local float *pixel_depth, __local int *pixel_index,
                       __local float *scratch, __local uint *figures)
{
    // Each block's least depth, lanes for blocks; lanes without a block
    // hold +inf, so that they are never open.
    __local float *block_least = scratch;
    __local float *bounds = scratch + SUB_TILE_BLOCK_COUNT;
    // The candidate's edges' codes on each block, where its parity was
    // tested there.
    __local int *block_edges = (__local int *)(scratch + 2 * SUB_TILE_BLOCK_COUNT);
    // Each pixel vector's least depth.
    float vector_least[SUB_TILE_BLOCK_COUNT * BLOCK_VECTORS];
    int blocks = t->across * t->down;
    for (int b = 0; b < SUB_TILE_BLOCK_COUNT; b++) {
        float least = INFINITY;
        for (int v = 0; v < BLOCK_VECTORS && b < blocks; v++) {
            lane_float z = *(__local const lane_float *)(pixel_depth + b * BLOCK_PIXELS + v * LANES);
            vector_least[b * BLOCK_VECTORS + v] = least_lane(&z);
            least = fmin(least, vector_least[b * BLOCK_VECTORS + v]);
        }
        block_least[b] = least;
    }
    // Each pixel vector's coordinates, worked out once for the batch: the
    // block's origin takes a division by the sub-tile's width.
    lane_float pixel_x[SUB_TILE_BLOCK_COUNT * BLOCK_VECTORS];
    lane_float pixel_y[SUB_TILE_BLOCK_COUNT * BLOCK_VECTORS];
    for (int b = 0; b < blocks; b++) {
        int x, y;
        block_origin(r, t, b, &x, &y);
        for (int v = 0; v < BLOCK_VECTORS; v++) {
            pixel_coordinates(r, x, y, v, &pixel_x[b * BLOCK_VECTORS + v],
                              &pixel_y[b * BLOCK_VECTORS + v]);
        }
    }
    lane_rects rects[BLOCK_GROUPS];
    lane_int present[BLOCK_GROUPS];
    for (int g = 0; g < BLOCK_GROUPS; g++) {
        block_rects(r, t, g, &rects[g], &present[g]);
    }
    lane_float floors = (lane_float)(floor);
    MASK_ZERO;
    for (int i = 0; i < count; i++) {
        // Blocks whose least depth is above the candidate's bound over the
        // sub-tile cannot take it.
        lane_float top = (lane_float)(list_top[i]);
        lane_int open_blocks[BLOCK_GROUPS];
        lane_int any_open = (lane_int)(0);
        for (int g = 0; g < BLOCK_GROUPS; g++) {
            lane_float least = *(__local const lane_float *)(block_least + g * LANES);
            open_blocks[g] = present[g] & KEPT(top >= GREATER(floors, least));
            any_open |= open_blocks[g];
        }
        if (!any_lane(&any_open)) {
            continue;
        }
        int entry = list_index[i];
        int polygon = POLYGON_OF(entry);
        __global const float *f = polygons + polygon * 9;
        polygon_values values = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
        lane_polygons c = {(lane_float)(values.x0), (lane_float)(values.y0),
                           (lane_float)(values.z0), (lane_float)(values.x1),
                           (lane_float)(values.y1), (lane_float)(values.z1),
                           (lane_float)(values.x2), (lane_float)(values.y2),
                           (lane_float)(values.z2)};
        // Parity known to be odd on the sub-tile is odd on each block.
        int sub_tile_odd = entry < 0;
        // The screens list a polygon that is not tame with an infinite
        // bound, and a tame one's bound is finite (corner_bounds.cl).
        int tamed = list_top[i] < INFINITY;
        lane_float denominator = (lane_float)(DENOMINATOR(&values));
        for (int g = 0; g < BLOCK_GROUPS; g++) {
            lane_int keep;
            box_meets(&c, &rects[g], &keep);
            COUNT(figures, FIGURE_BLOCK_TESTS, popcount(lane_bits(&open_blocks[g])));
            keep &= open_blocks[g];
            if (!any_lane(&keep)) {
                continue;
            }
            lane_float bound = (lane_float)(INFINITY);
            if (tamed) {
                lane_float least = *(__local const lane_float *)(block_least + g * LANES);
                lane_float bottom;
                depth_bounds(&c, &denominator, &rects[g], &bound, &bottom);
                keep &= KEPT(bound >= GREATER(floors, least));
            }
            uint bits = lane_bits(&keep);
            uint known_odd = sub_tile_odd ? bits : 0u;
            uint open = sub_tile_odd || !tamed ? 0u : bits;
            lane_int codes = (lane_int)(NO_EDGES_KNOWN);
            if (open != 0) {
                lane_int even, block_odd;
                parity_on_blocks(&values, &rects[g], list_edges[i], &even, &block_odd, &codes);
                bits &= ~(open & lane_bits(&even));
                known_odd |= open & lane_bits(&block_odd);
            }
            *(__local lane_int *)(block_edges + g * LANES) = codes;
            *(__local lane_float *)(bounds + g * LANES) = bound;
            while (bits != 0) {
                int k = take_lowest_bit(&bits);
                int b = g * LANES + k;
                float least_now = INFINITY;
                for (int v = 0; v < BLOCK_VECTORS; v++) {
                    int n = b * BLOCK_VECTORS + v;
                    if (!(bounds[b] < GREATER(floor, vector_least[n]))) {
                        vector_least[n] = draw_on_pixels(
                            &pixel_x[n], &pixel_y[n], pixel_depth + b * BLOCK_PIXELS + v * LANES,
                            pixel_index + b * BLOCK_PIXELS + v * LANES, &values, polygon,
                            (known_odd >> k) & 1, block_edges[b], figures);
                    }
                    least_now = LESSER(least_now, vector_least[n]);
                }
                block_least[b] = least_now;
            }
        }
    }
}
