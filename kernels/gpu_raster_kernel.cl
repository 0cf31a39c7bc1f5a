// Raster kernel for SIMT GPUs: the same frames as the library's per-pixel
// kernel, bit for bit, for any input, with the polygons that cannot change
// a work-group's pixels ruled out once for the group, and the rest taken
// greatest depth first.
//
// The rules are those of the library's kernel: every pixel walks every
// polygon in index order and takes a polygon when its bounding box holds the
// pixel, its depth z beats z_pixel strictly and its crossing count is odd.
// So a pixel ends with the greatest depth that any polygon passing its box
// and crossing tests computes there, from the lowest-indexed polygon that
// computes it (none where no such depth is above 0). That outcome does not
// depend on the order the polygons are looked at: taking a polygon where
// z > z_pixel, or z == z_pixel and its index is lower than the current
// one's, in any order, ends with the same depth and polygon. And a polygon
// may be left out of a pixel's walk wherever its box misses the pixel, its
// crossing count is even there, or its depth there is below a depth the
// pixel provably ends with at least: it is then not what the pixel ends
// with. Every cull below is strict, so a polygon that may tie is kept.
//
// Work-groups of TILE_MIN_GROUP work-items or more draw regions: the
// group's tiles (rectangles of the group's shape, in row-major order from
// the global offset on) are joined into regions of about REGION_SIDE
// pixels a side, and every `spacing`-th group draws one, its tiles one
// after another; the groups in between end at once. The group screens
// every polygon once for the whole region, each work-item taking every
// group_size-th polygon from its local id on and testing each in turn,
// straight from its record in global memory, in one stretch between two
// barriers (so that its chains of loads and arithmetic follow each other
// rather than each waiting for the group's slowest):
//
// 1. the box against the region's rectangle;
// 2. for a tame polygon, a rigorous bound on the depth it can reach there,
//    from the rules' depths at the rectangle's corners (corner_bounds.cl),
//    against the work-item's threshold: the region's floor as far as the
//    work-item has learnt it;
// 3. the crossing parity, where it is known to be even at every pixel of
//    the part of the region inside the polygon's box (interval_bounds.cl,
//    decided without a division). A polygon whose box holds the region
//    and whose parity is known to be odd at every pixel covers it: each
//    pixel ends with at least the least depth it computes there, and the
//    greatest such depth is the region's floor, which the group keeps in
//    local memory (atomic_max) and a work-item reads back as it screens.
//
// Any threshold a work-item holds is a depth every pixel of the region
// ends with at least, whenever it learnt it, so the order in which the
// work-items learn the floor changes which polygons are listed but not the
// frame.
//
// The survivors, with their depth bounds, go to a list in local memory,
// each at the place a count stood at when it was added (atomic_inc), and
// the list is sorted by bound, greatest first. When the list is full a
// work-item stops at the polygon it could not add; the entries whose bound
// the floor has since overtaken are cut off the sorted list, and the
// screen goes on. Where that frees too little room, each tile of the
// region screens the polygons itself instead, in rounds of a list each.
//
// Each tile draws the region's list in runs of 32 entries, whose records
// the group copies into local memory: the work-items of each sub-tile
// (SUB_TILE_LANES consecutive local ids, a warp on most GPUs) test a run's
// entries against the sub-tile's rectangle and the least depth its pixels
// hold, one entry each, and then each walks the entries that passed for
// its pixel with the exact rules. The runs stop once a bound falls below
// the tile's least depth (or the floor): no polygon after that can be what
// a pixel ends with. Where the tile splits into blocks of 8 x 4 pixels,
// each sub-tile works out one block rather than its own pixels (a block
// meets fewer polygons' edges than two rows of 16, and bounds over it are
// tighter), and each work-item writes the pixel it worked out.
//
// Every loop around a barrier runs as many times in every work-item of the
// group (its trip count comes from whether any work-item has polygons
// left, the list's length or fixed sizes, read by every work-item alike),
// and every barrier is outside divergent code. The local arrays do not
// grow with the group: any group shape up to the device's largest is
// correct. Groups of fewer than TILE_MIN_GROUP work-items walk every
// polygon per pixel, as the library's kernel does; a tile of a few pixels
// would pay more for its screen than it saves. So do groups one work-item
// wide (see the kernel's entry). No vector type is used, so
// nothing depends on a processor's vector registers.

// A polygon's record: nine floats.
#define RECORD 9
// Polygons the list holds: a batch to draw.
#define LIST_CAPACITY 1024
// The side of a region, in pixels, that the tiles of a group are joined
// into.
#define REGION_SIDE 32
// The least group that draws by tiles.
#define TILE_MIN_GROUP 16
// Work-items per sub-tile of the list's draw (a warp of most GPUs), the
// most sub-tiles a group is cut into, and the block of pixels a sub-tile
// works out where the tile splits into such blocks.
#define SUB_TILE_LANES 32
#define MAX_SUB_TILES 32
#define BLOCK_W 8
#define BLOCK_H 4

// The rules, for one polygon and a work-item's pixel.
typedef float lanes_t;
typedef int mask_t;
#define LANE_ABS(x) fabs(x)
#include "raster_rules.cl"

// A rectangle of pixels: left <= x <= right, top <= y <= bottom, as the
// rules convert pixel coordinates.
typedef struct {
    float left, right, top, bottom;
} rectangle;

// The interval tests, for one polygon at a time: its lanes are scalars.
typedef polygon_values lane_polygons;
typedef rectangle lane_rects;
#define LANE_MASK(m) (-(m))
#include "interval_bounds.cl"
#include "corner_bounds.cl"
#include "region_deal.cl"

// The six values of a polygon's box from its record in global memory; its
// depths are not read.
INLINE void load_box(__global const float *polygons, int polygon, polygon_values *p)
{
    __global const float *r = polygons + polygon * RECORD;
    p->x0 = r[0];
    p->y0 = r[1];
    p->x1 = r[3];
    p->y1 = r[4];
    p->x2 = r[6];
    p->y2 = r[7];
}

// The three depths, for a polygon whose box is loaded.
INLINE void load_depths(__global const float *polygons, int polygon, polygon_values *p)
{
    __global const float *r = polygons + polygon * RECORD;
    p->z0 = r[2];
    p->z1 = r[5];
    p->z2 = r[8];
}

// A record copied into local memory: consecutive records lie nine words
// apart, and as 9 and 32 share no factor, the 32 lanes of a warp reading
// one field of 32 consecutive records touch 32 different banks.
INLINE void load_local_box(__local const float *r, polygon_values *p)
{
    p->x0 = r[0];
    p->y0 = r[1];
    p->x1 = r[3];
    p->y1 = r[4];
    p->x2 = r[6];
    p->y2 = r[7];
}

INLINE void load_local_polygon(__local const float *r, polygon_values *p)
{
    load_local_box(r, p);
    p->z0 = r[2];
    p->z1 = r[5];
    p->z2 = r[8];
}

// Whether the polygon's box meets the rectangle, so that some pixel of it
// may pass the rules' box test: smallest_x <= right, largest_x >= left, and
// so for y. As fmin and fmax pass a NaN by, smallest_x <= right holds
// exactly where some x <= right, as in box_meets (interval_bounds.cl), which
// tests each vertex instead.
INLINE int box_meets_rect(const polygon_values *p, const rectangle *r)
{
    return fmin(p->x0, fmin(p->x1, p->x2)) <= r->right &&
           fmax(p->x0, fmax(p->x1, p->x2)) >= r->left &&
           fmin(p->y0, fmin(p->y1, p->y2)) <= r->bottom &&
           fmax(p->y0, fmax(p->y1, p->y2)) >= r->top;
}

// The part of the tile inside a tame polygon's box: only its pixels can
// pass the polygon's box test, so bounds over it hold for every pixel the
// polygon may change. The box meets the tile, so the part is not empty.
INLINE void clip_to_box(const polygon_values *p, const rectangle *t, rectangle *part)
{
    part->left = fmax(t->left, fmin(p->x0, fmin(p->x1, p->x2)));
    part->right = fmin(t->right, fmax(p->x0, fmax(p->x1, p->x2)));
    part->top = fmax(t->top, fmin(p->y0, fmin(p->y1, p->y2)));
    part->bottom = fmin(t->bottom, fmax(p->y0, fmax(p->y1, p->y2)));
}

// The exact rules for one pixel and one polygon whose box holds it, in the
// order-free form: the polygon takes the pixel where its crossing count is
// odd and its depth beats the pixel's, or equals it from a lower index.
INLINE void take_if_nearer(const polygon_values *p, int polygon, float px, float py,
                           float *z_pixel, int *winner)
{
    float z;
    mask_t wins, odd;
    plane_depth(p, &px, &py, &z);
    depth_wins(&z, z_pixel, polygon, winner, &wins);
    if (!wins) {
        return;
    }
    crossing_odd(p, &px, &py, &odd);
    if (odd) {
        *z_pixel = z;
        *winner = polygon;
    }
}

// The region a work-group draws: tiles_x x tiles_y tiles of the group's
// shape from pixel (left, top), its rectangle as the rules convert pixels.
typedef struct {
    int left, top, tiles_x, tiles_y;
    rectangle rect;
} region_area;

// The region this work-group draws; false where it draws none. The groups'
// tiles, in row-major order from the global offset on, cover the global
// range; for groups of TILE_MIN_GROUP work-items or more they are joined
// into regions as region_deal.cl deals them; a smaller group draws its own
// tile. Every value here is the same in every work-item of the group.
INLINE int group_region(int group_size, region_area *r)
{
    int tile_w = get_local_size(0), tile_h = get_local_size(1);
    int tiles_across = get_num_groups(0), tiles_down = get_num_groups(1);
    int join = group_size >= TILE_MIN_GROUP;
    int tile_x, tile_y;
    if (!deal_region(tile_w, tile_h, tiles_across, tiles_down, join, &tile_x, &tile_y,
                     &r->tiles_x, &r->tiles_y)) {
        return 0;
    }
    r->left = get_global_offset(0) + tile_x * tile_w;
    r->top = get_global_offset(1) + tile_y * tile_h;
    r->rect.left = r->left;
    r->rect.right = r->left + r->tiles_x * tile_w - 1;
    r->rect.top = r->top;
    r->rect.bottom = r->top + r->tiles_y * tile_h - 1;
    return 1;
}

// Whether a polygon may change a pixel of the tile, by the three tests of
// the screen, with its depth bound over the part of the tile inside its box
// in *bound (+inf for a polygon that is not tame, to which no bound
// applies). *threshold is a depth every pixel of the tile ends with at
// least; a polygon that covers the tile raises the group's floor, and the
// work-item's threshold to the floor it finds there.
INLINE int screen_polygon(__global const float *polygons, int polygon, const rectangle *tile,
                          float *threshold, __local uint *floor_bits, float *bound)
{
    polygon_values p;
    load_box(polygons, polygon, &p);
    if (!box_meets_rect(&p, tile)) {
        return 0;
    }
    load_depths(polygons, polygon, &p);
    float denominator = DENOMINATOR(&p);
    mask_t tamed;
    tame(&p, &denominator, &tamed);
    if (!tamed) {
        *bound = INFINITY;
        return 1;
    }
    // What the group's floor has become, by an atomic, as other work-items
    // raise it while this one screens.
    *threshold = fmax(*threshold, as_float(atomic_max(floor_bits, 0u)));
    float z_top, z_bottom;
    depth_bounds(&p, &denominator, tile, &z_top, &z_bottom);
    if (z_top < *threshold) {
        return 0;
    }
    rectangle part;
    mask_t even, odd, contains;
    clip_to_box(&p, tile, &part);
    known_parity(&p, &part, &even, &odd);
    box_contains(&p, tile, &contains);
    if (odd && contains) {
        // A box that holds the rectangle cuts nothing off it, so z_bottom
        // bounds the least depth the polygon computes at every pixel of it.
        // Non-negative floats order as their bits do.
        uint floor = atomic_max(floor_bits, as_uint(z_bottom));
        *threshold = fmax(*threshold, fmax(as_float(floor), z_bottom));
    }
    *bound = z_top;
    return !even;
}

// Sorts the first `count` entries of the list by bound, greatest first
// (a bitonic network over the next power of two; the padding sorts last).
// Every work-item calls it with the same count.
INLINE void sort_list(__local float *bounds, __local int *indices, int count, int me,
                      int group_size)
{
    int n = count > 0 ? 1 : 0; // an empty list stays untouched
    while (n < count) {
        n *= 2;
    }
    for (int i = count + me; i < n; i += group_size) {
        bounds[i] = -INFINITY;
        indices[i] = -1;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int size = 2; size <= n; size *= 2) {
        for (int stride = size / 2; stride > 0; stride /= 2) {
            for (int pair = me; pair < n / 2; pair += group_size) {
                // The pair's first entry: `stride` apart, within runs of
                // 2 * stride; runs of `size` alternate direction so that
                // each merges into one greatest first.
                int a = 2 * stride * (pair / stride) + pair % stride;
                int b = a + stride;
                float bound_a = bounds[a], bound_b = bounds[b];
                int descending = (a & size) == 0;
                if (descending ? bound_a < bound_b : bound_a > bound_b) {
                    int index_a = indices[a];
                    bounds[a] = bound_b;
                    bounds[b] = bound_a;
                    indices[a] = indices[b];
                    indices[b] = index_a;
                }
            }
            barrier(CLK_LOCAL_MEM_FENCE);
        }
    }
}

// The rectangle of the pixels of a run of consecutive local linear ids,
// first .. last, in a group whose rows are `row` pixels wide.
INLINE void run_rect(int first, int last, int row, int origin_x, int origin_y, rectangle *r)
{
    int first_row = first / row, last_row = last / row;
    int single_row = first_row == last_row;
    r->left = origin_x + (single_row ? first % row : 0);
    r->right = origin_x + (single_row ? last % row : row - 1);
    r->top = origin_y + first_row;
    r->bottom = origin_y + last_row;
}

// Whether a listed polygon may change a pixel of the sub-tile `part`,
// which holds at least depth `threshold` everywhere: its box meets the
// sub-tile, and, for a tame polygon, its depth bound over the sub-tile
// reaches the threshold and its crossing parity there is not known even.
INLINE int may_change_part(const polygon_values *p, const rectangle *part, float threshold)
{
    mask_t meets, tamed, even, odd;
    box_meets(p, part, &meets);
    if (!meets) {
        return 0;
    }
    float denominator = DENOMINATOR(p);
    tame(p, &denominator, &tamed);
    if (!tamed) {
        return 1;
    }
    float z_top, z_bottom;
    depth_bounds(p, &denominator, part, &z_top, &z_bottom);
    if (z_top < threshold) {
        return 0;
    }
    rectangle clipped;
    clip_to_box(p, part, &clipped);
    known_parity(p, &clipped, &even, &odd);
    return !even;
}

// Whether the group's pixels split into blocks of BLOCK_W x BLOCK_H, one
// per sub-tile of SUB_TILE_LANES work-items (so no more than MAX_SUB_TILES
// of them, and more than TILE_MIN_GROUP). The group's shape is the same
// for every work-item, and so is the answer.
INLINE int in_blocks(int group_size)
{
    return get_local_size(0) % BLOCK_W == 0 && get_local_size(1) % BLOCK_H == 0 &&
           group_size <= SUB_TILE_LANES * MAX_SUB_TILES;
}

// A work-item's sub-tile in the list's draw: SUB_TILE_LANES consecutive
// local ids (a warp on most GPUs), fewer and larger where the group has
// more than MAX_SUB_TILES of them, and the rectangle of the pixels they
// work out: their own, or a block of the tile where it splits into blocks.
typedef struct {
    int part;  // which sub-tile
    int lane;  // the work-item's place in it
    int lanes; // its work-items
    rectangle rect;
} sub_tile;

INLINE void sub_tile_of(int me, int group_size, const rectangle *tile, sub_tile *s)
{
    int part_size = max(SUB_TILE_LANES, (group_size + MAX_SUB_TILES - 1) / MAX_SUB_TILES);
    s->part = me / part_size;
    s->lane = me % part_size;
    int part_first = s->part * part_size;
    s->lanes = min(part_size, group_size - part_first);
    if (in_blocks(group_size)) {
        int blocks_across = (int)get_local_size(0) / BLOCK_W;
        s->rect.left = tile->left + (s->part % blocks_across) * BLOCK_W;
        s->rect.right = s->rect.left + (BLOCK_W - 1);
        s->rect.top = tile->top + (s->part / blocks_across) * BLOCK_H;
        s->rect.bottom = s->rect.top + (BLOCK_H - 1);
    } else {
        run_rect(part_first, part_first + s->lanes - 1, (int)get_local_size(0),
                 (int)tile->left, (int)tile->top, &s->rect);
    }
}

// The place in the tile of the pixel a work-item works out: its own, or,
// where the tile splits into blocks, its place in its sub-tile's block
// (lanes in rows of BLOCK_W). A block meets fewer polygons' edges than
// two rows of the tile, and its depth bounds are tighter.
INLINE void worked_pixel(int me, int group_size, int *x, int *y)
{
    if (in_blocks(group_size)) {
        int blocks_across = (int)get_local_size(0) / BLOCK_W;
        int block = me / SUB_TILE_LANES, lane = me % SUB_TILE_LANES;
        *x = (block % blocks_across) * BLOCK_W + lane % BLOCK_W;
        *y = (block / blocks_across) * BLOCK_H + lane / BLOCK_W;
    } else {
        *x = get_local_id(0);
        *y = get_local_id(1);
    }
}

// Draws the sorted list: every work-item ends with its pixel's depth and
// polygon over the listed polygons and what it held. The list goes by in
// runs of 32 entries, whose records the group first copies into local
// memory (`run_records`, 32 records), consecutive work-items copying
// consecutive floats of a record. In each run the work-items of a sub-tile
// test the run's entries against the sub-tile's rectangle and its least
// depth so far, together, one entry each, then each walks the entries that
// passed for its own pixel with the exact rules, all of a sub-tile reading
// the same record at once. The runs stop once the next entry's bound is
// below the tile's least depth or floor: the list is in descending order of
// bound, so nothing after it can change a pixel. Every work-item calls it
// with the same count.
INLINE void draw_list(__global const float *polygons, __local const float *bounds,
                      __local const int *indices, int count, float floor,
                      __local float *run_records, __local uint *run_bits,
                      __local uint *part_least, __local uint *tile_least, const sub_tile *sub,
                      int me, int group_size, int id_x, int id_y, float *z_pixel, int *winner)
{
    float px = id_x, py = id_y;
    float held = floor; // a depth every pixel of the sub-tile holds, or ends with
    float tile_held = floor;
    for (int run = 0; run * 32 < count && !(bounds[run * 32] < tile_held); run++) {
        int entries = min(32, count - run * 32);
        for (int k = me; k < entries * RECORD; k += group_size) {
            int e = k / RECORD;
            run_records[k] = polygons[indices[run * 32 + e] * RECORD + (k - e * RECORD)];
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        // Two of each slot, one per run's parity: one is read while the
        // other is cleared for the next run.
        __local uint *bits = run_bits + (run % 2) * MAX_SUB_TILES;
        __local uint *least = part_least + (run % 2) * MAX_SUB_TILES;
        for (int e = sub->lane; e < entries; e += sub->lanes) {
            polygon_values p;
            load_local_polygon(run_records + e * RECORD, &p);
            if (!(bounds[run * 32 + e] < held) && may_change_part(&p, &sub->rect, held)) {
                atomic_or(&bits[sub->part], 1u << e);
            }
        }
        if (sub->lane == 0) {
            least[sub->part] = as_uint(INFINITY);
        }
        if (me == 0) {
            tile_least[run % 2] = as_uint(INFINITY);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        uint passed = bits[sub->part];
        while (passed != 0) {
            int e = 31 - clz(passed & (0u - passed)); // the lowest set bit
            passed &= passed - 1u;
            polygon_values p;
            mask_t inside;
            load_local_polygon(run_records + e * RECORD, &p);
            box_holds(&p, &px, &py, &inside);
            if (inside) {
                take_if_nearer(&p, indices[run * 32 + e], px, py, z_pixel, winner);
            }
        }
        atomic_min(&least[sub->part], as_uint(*z_pixel));
        atomic_min(&tile_least[run % 2], as_uint(*z_pixel));
        // The other run's bits, for the next run.
        if (sub->lane == 0) {
            run_bits[((run + 1) % 2) * MAX_SUB_TILES + sub->part] = 0;
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        held = fmax(floor, as_float(least[sub->part]));
        tile_held = fmax(floor, as_float(tile_least[run % 2]));
    }
    // Both runs' bits clear for the next batch (the loop ended on a barrier).
    for (int k = me; k < 2 * MAX_SUB_TILES; k += group_size) {
        run_bits[k] = 0;
    }
}

// Groups too small for a tile: every polygon for this pixel, in index
// order, as the library's kernel does it.
INLINE void walk_all(__global const float *polygons, int polygon_count, int id_x, int id_y,
                     float *z_pixel, int *winner)
{
    float px = id_x, py = id_y;
    for (int polygon = 0; polygon < polygon_count; polygon++) {
        // The box's six values first: most polygons stop there.
        polygon_values p;
        mask_t inside;
        load_box(polygons, polygon, &p);
        box_holds(&p, &px, &py, &inside);
        if (inside) {
            load_depths(polygons, polygon, &p);
            take_if_nearer(&p, polygon, px, py, z_pixel, winner);
        }
    }
}

// Screens the polygons from each work-item's `next` on for the rectangle
// into the list, until the list is full or the polygons run out, then
// waits for the group: every work-item's polygons are left from its
// `next` on, and the count of work-items that stopped at a polygon the
// list could not take is in *unfinished. *threshold is the work-item's.
INLINE void screen_into_list(__global const float *polygons, int polygon_count,
                             const rectangle *rect, int group_size, int *next,
                             float *threshold, __local uint *floor_bits,
                             __local float *list_bound, __local int *list_index,
                             __local int *listed_count, __local int *unfinished)
{
    for (; *next < polygon_count; *next += group_size) {
        float bound;
        if (screen_polygon(polygons, *next, rect, threshold, floor_bits, &bound)) {
            int slot = atomic_inc(listed_count);
            if (slot >= LIST_CAPACITY) {
                break; // the list is full: this polygon waits for the next round
            }
            list_bound[slot] = bound;
            list_index[slot] = *next;
        }
    }
    if (*next < polygon_count) {
        atomic_inc(unfinished);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
}

__kernel void raster_kernel(__global float *polygons, __global uint *frame_buffer,
                            int polygon_count, int WIDTH, int HEIGHT, int SHOW_Z_BUFFER)
{
    // The records of a run of the list, while it is drawn.
    __local float run_records[32 * RECORD];
    // The list: polygons that may change some pixel, with their depth
    // bounds over the rectangle screened, and how many were added (more
    // than the capacity where some could not be).
    __local float list_bound[LIST_CAPACITY];
    __local int list_index[LIST_CAPACITY];
    __local int listed_count;
    // How many work-items stopped at a polygon the full list could not take,
    // and where the list is cut when it makes room.
    __local int unfinished;
    __local int cut;
    // The floor of the rectangle screened, and the tile's pixels' least
    // depth after a batch, as bits (non-negative floats order as their bits
    // do).
    __local uint floor_bits;
    __local uint least_bits;
    // The list's draw: per sub-tile, a run's entries that passed its
    // screen, and its least depth; the tile's least depth.
    __local uint run_bits[2 * MAX_SUB_TILES];
    __local uint part_least[2 * MAX_SUB_TILES];
    __local uint tile_least[2];

    // Groups one work-item wide walk every polygon for their own pixel and
    // reach no barrier: PoCL 3.1 runs the loops below wrongly in such groups
    // (tiles left unwritten, stores past the frame), which Oclgrind and
    // rusticl draw exactly. PoCL compiles a kernel for each group shape, so
    // there the rest of the kernel drops out.
    if (get_local_size(0) == 1) {
        float z_pixel = 0.0f;
        int winner = -1;
        int id_x = get_global_id(0), id_y = get_global_id(1);
        walk_all(polygons, polygon_count, id_x, id_y, &z_pixel, &winner);
        frame_buffer[id_y * WIDTH + id_x] =
            pixel_colour(winner, z_pixel, colour_step_of(polygon_count), SHOW_Z_BUFFER);
        return;
    }
    int group_size = get_local_size(0) * get_local_size(1);
    region_area region;
    if (!group_region(group_size, &region)) {
        return; // the whole group: another group draws its pixels
    }
    int me = get_local_id(1) * get_local_size(0) + get_local_id(0);
    // The pixel of a tile the work-item works out (its own place in the
    // group's shape unless the tile splits into blocks; see worked_pixel).
    int worked_x, worked_y;
    worked_pixel(me, group_size, &worked_x, &worked_y);
    uint colour_step = colour_step_of(polygon_count);
    // Groups too small for a tile walk every polygon; the screens then take
    // no polygon and draw nothing.
    int tiled = group_size >= TILE_MIN_GROUP;

    if (me == 0) {
        listed_count = 0;
        unfinished = 0;
        floor_bits = 0;
    }
    for (int k = me; k < 2 * MAX_SUB_TILES; k += group_size) {
        run_bits[k] = 0;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // The region's list, screened once for all its tiles: a polygon that
    // may change a pixel of a tile may change one of the region, its bound
    // over the region bounds it over the tile, and the region's floor is
    // every tile's. The next polygon each work-item screens is every
    // group_size-th from its local id on.
    int next = tiled ? me : polygon_count;
    float threshold = 0.0f;
    // Where the list is full, the entries the floor has overtaken since they
    // joined make room, sorted to its end and cut off; where too few do,
    // each tile screens every polygon itself instead. What the counts say is
    // read by every work-item alike.
    int region_listed = -1;
    for (int again = 1; again;) {
        screen_into_list(polygons, polygon_count, &region.rect, group_size, &next, &threshold,
                         &floor_bits, list_bound, list_index, &listed_count, &unfinished);
        int listed = min(listed_count, LIST_CAPACITY);
        again = unfinished != 0;
        region_listed = again ? -1 : listed;
        sort_list(list_bound, list_index, listed, me, group_size);
        if (me == 0) {
            unfinished = 0;
            cut = listed;
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        // The first entry below the floor, in the sorted list: no pixel of
        // the region can end with it or any later one.
        float floor = as_float(floor_bits);
        for (int k = me; again && k < listed; k += group_size) {
            if (list_bound[k] < floor && (k == 0 || !(list_bound[k - 1] < floor))) {
                atomic_min(&cut, k);
            }
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        again = again && cut <= LIST_CAPACITY * 3 / 4;
        if (me == 0) {
            listed_count = cut;
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        threshold = fmax(threshold, floor);
    }
    float region_floor = as_float(floor_bits);

    // The tiles one after another, as they share the local arrays.
    for (int t = 0; t < region.tiles_x * region.tiles_y; t++) {
        rectangle tile;
        tile.left = region.left + t % region.tiles_x * (int)get_local_size(0);
        tile.right = tile.left + (int)get_local_size(0) - 1;
        tile.top = region.top + t / region.tiles_x * (int)get_local_size(1);
        tile.bottom = tile.top + (int)get_local_size(1) - 1;
        int id_x = (int)tile.left + worked_x;
        int id_y = (int)tile.top + worked_y;
        sub_tile sub;
        sub_tile_of(me, group_size, &tile, &sub);
        float z_pixel = 0.0f;
        int winner = -1; // the polygon the pixel shows; -1 for the background
        walk_all(polygons, tiled ? 0 : polygon_count, id_x, id_y, &z_pixel, &winner);
        if (region_listed >= 0) {
            draw_list(polygons, list_bound, list_index, region_listed, region_floor,
                      run_records, run_bits, part_least, tile_least, &sub, me, group_size,
                      id_x, id_y, &z_pixel, &winner);
        } else {
            // Rounds of the tile's own screen, each followed by the draw of
            // what it listed, until no work-item has polygons left. After a
            // batch, the pixels' least depth joins the threshold: each pixel
            // ends with at least the depth it holds.
            if (me == 0) {
                listed_count = 0;
                unfinished = 0;
                floor_bits = 0;
                least_bits = 0;
            }
            barrier(CLK_LOCAL_MEM_FENCE);
            next = tiled ? me : polygon_count;
            for (int again = 1; again;) {
                // The floor is written by atomics only while the screen
                // runs; an atomic reads it. The least depth changes only
                // between the screens.
                threshold =
                    fmax(as_float(atomic_max(&floor_bits, 0u)), as_float(least_bits));
                screen_into_list(polygons, polygon_count, &tile, group_size, &next,
                                 &threshold, &floor_bits, list_bound, list_index,
                                 &listed_count, &unfinished);
                int listed = min(listed_count, LIST_CAPACITY);
                again = unfinished != 0;
                sort_list(list_bound, list_index, listed, me, group_size);
                draw_list(polygons, list_bound, list_index, listed, as_float(floor_bits),
                          run_records, run_bits, part_least, tile_least, &sub, me,
                          group_size, id_x, id_y, &z_pixel, &winner);
                if (me == 0) {
                    listed_count = 0;
                    unfinished = 0;
                    least_bits = as_uint(INFINITY);
                }
                barrier(CLK_LOCAL_MEM_FENCE);
                atomic_min(&least_bits, as_uint(z_pixel));
                barrier(CLK_LOCAL_MEM_FENCE);
            }
        }
        frame_buffer[id_y * WIDTH + id_x] =
            pixel_colour(winner, z_pixel, colour_step, SHOW_Z_BUFFER);
    }
}
