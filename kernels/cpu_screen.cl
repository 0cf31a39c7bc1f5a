// The CPU kernel's screens (cpu_raster_kernel.cl): a list of the polygons
// that may change a pixel of a rectangle, built a vector of candidates at
// a time in three steps, the box test, the depth bound against the
// rectangle's threshold and the parity test, each step's survivors waiting
// in a stage until they fill a vector. Level 1 screens every polygon for
// the region, a quad the region's list, level 2 the quad's list for a
// sub-tile, and level 3 tests the sub-tile's list against its blocks with
// the same depth bound (corner_bounds.cl).

// The rectangle as the rules see its pixels: coordinates converted to
// float, as the rules convert ids, in every lane.
INLINE void area_rects(const pixel_area *a, lane_rects *r)
{
    r->left = (lane_float)((float)a->left);
    r->right = (lane_float)((float)a->right);
    r->top = (lane_float)((float)a->top);
    r->bottom = (lane_float)((float)a->bottom);
}

// A list of polygons being screened for a rectangle, and the screen's
// state. The arrays are in local memory; `box_index` holds polygons whose
// box meets the rectangle (or, from a quad's list, whose bound over the quad
// reaches the threshold) and `stage_*` tame ones whose bound reaches the
// threshold, each waiting for a vector of their kind to be tested together
// (2 * LANES entries each).
typedef struct {
    __local int *index;   // the list's entries
    __local float *top;   // and their depth bounds over the rectangle, unless packed
    __local uchar *edges; // and their edges' classification there, unless packed
    int packed;           // whether the bounds are packed into the entries
    int level;            // SCREEN_REGION, SCREEN_QUAD or SCREEN_SUB_TILE, for the figures
    int listed;
    int boxed;
    int staged;
    float floor;          // every pixel of the rectangle ends with at least this depth
    __local int *box_index;
    __local int *stage_index;
    __local float *stage_top;
    __local float *stage_bottom;
    __local float *bounds; // 2 * LANES floats, a vector's lanes on their way to the stage
    // The stage benchmark's (cpu_stage_figures.cl): the region's figures,
    // and what a build that leaves out a step keeps of the work before it.
    __local uint *figures;
    uint sink;
} screen;

// An entry's three edges as classify_edge decided them on the list's
// rectangle, two bits each (edge e in bits 2e and 2e + 1: 0 unknown, 1 no
// pixel crosses, 3 every pixel does); what holds on the rectangle holds on
// every rectangle inside it. NO_EDGES_KNOWN for an entry whose parity was
// not tested.
#define NO_EDGES_KNOWN 0
#define EDGE_CODE(edges, e) (((edges) >> (2 * (e))) & 3)

// Appends an entry, its bound and its edges' codes to the list.
INLINE void list_append(screen *s, int entry, float top, uint edges)
{
    if (s->packed) {
        // The upper half of the bound's bits, rounded up: +inf stays +inf.
        uint upper = (as_uint(top) + 0xFFFFu) >> 16;
        s->index[s->listed] = (entry & KNOWN_ODD) | (int)(upper << 16) | POLYGON_OF(entry);
    } else {
        s->index[s->listed] = entry;
        s->top[s->listed] = top;
        s->edges[s->listed] = (uchar)edges;
    }
    s->listed++;
}

// The bound of list entry i.
INLINE float list_bound(const screen *s, int i)
{
    return s->packed ? PACKED_BOUND(s->index[i]) : s->top[i];
}

// Leaves out of the list what the floor has overtaken since it joined.
INLINE void drop_below_floor(screen *s)
{
    float floor = s->floor;
    int kept = 0;
    for (int i = 0; i < s->listed; i++) {
        if (!(list_bound(s, i) < floor)) {
            s->index[kept] = s->index[i];
            if (!s->packed) {
                s->top[kept] = s->top[i];
                s->edges[kept] = s->edges[i];
            }
            kept++;
        }
    }
    s->listed = kept;
}

// The parity test of the first `count` (at most LANES) staged polygons,
// decided for the whole rectangle where that is provable. A polygon whose
// parity is known to be even at every pixel (every pixel outside) is
// dropped. One that provably covers every pixel (its box holds the
// rectangle and its parity is known to be odd) raises the floor to its
// least depth there: each pixel then ends with at least that depth, and a
// polygon whose depth is below it at a pixel cannot be what that pixel ends
// with. The others join the list unless their bound is below the floor,
// marked where their parity is known to be odd. The rest of the stage moves
// down.
NOT_INLINED void test_staged(__global const float *polygons, const pixel_area *area, int count,
                             screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_listed(polygons, s->stage_index, count, &p);
    lane_int used, contains;
    lanes_below(count, &used);
    // known_parity's steps, edge by edge, with the edges' codes kept for
    // the blocks.
    lane_float xs[3] = {p.x0, p.x1, p.x2}, ys[3] = {p.y0, p.y1, p.y2};
    MASK_ZERO;
    // Lanes where some edge is unknown, gathered by or-ing, as in
    // parity_on_blocks.
    lane_int unknown = (lane_int)(0), crossings = (lane_int)(0), codes = (lane_int)(0);
    EDGE_LOOP
    for (int e = 0; e < 3; e++) {
        int next = e == 2 ? 0 : e + 1;
        lane_int code;
        classify_edge(&rect, &xs[e], &ys[e], &xs[next], &ys[next], &code);
        unknown |= KEPT(code == (lane_int)(0));
        crossings ^= code;
        codes |= code << (2 * e);
    }
    lane_int known = KEPT(unknown == (lane_int)(0));
    lane_int even = known & KEPT((crossings & 2) == 0);
    lane_int odd = known & KEPT((crossings & 2) != 0);
    *(__local lane_int *)s->bounds = codes;
    box_contains(&p, &rect, &contains);
    lane_int covers = used & odd & contains;
    lane_float bottom = *(__local const lane_float *)s->stage_bottom;
    float floor = fmax(s->floor, masked_max(&bottom, &covers));
    s->floor = floor;
    uint keep = lane_bits(&used) & ~lane_bits(&even);
    uint known_odd = lane_bits(&odd);
    while (keep != 0) {
        int k = take_lowest_bit(&keep);
        if (!(s->stage_top[k] < floor)) {
            list_append(s, s->stage_index[k] | ((known_odd >> k) & 1 ? KNOWN_ODD : 0),
                        s->stage_top[k], ((__local const int *)s->bounds)[k]);
        }
    }
    int rest = s->staged - count;
    for (int i = 0; i < rest; i++) {
        s->stage_index[i] = s->stage_index[count + i];
        s->stage_top[i] = s->stage_top[count + i];
        s->stage_bottom[i] = s->stage_bottom[count + i];
    }
    s->staged = rest;
}

// The bound test of the first `count` (at most LANES) entries at `entries`
// (aligned to a vector) against the rectangle: a polygon is dropped when
// its box misses the rectangle, or when it is tame and no pixel of the
// rectangle can compute a depth of `threshold` or more (the floor, or the
// least depth the pixels hold: both bound what every pixel ends with).
// Polygons that are not tame join the list at once, with an infinite bound
// (no bound applies to them). Tame ones are staged for the parity test,
// with their bounds, unless their parity is known to be odd on a rectangle
// that holds this one: those join the list, still marked, and raise the
// floor where their box holds the rectangle.
NOT_INLINED void screen_bounds(__global const float *polygons, __local const int *entries,
                               int count, const pixel_area *area, float threshold, screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_listed(polygons, entries, count, &p);
    lane_int keep, used;
    box_meets(&p, &rect, &keep);
    lanes_below(count, &used);
    keep &= used;
    uint kept = lane_bits(&keep);
    COUNT(s->figures, SCREEN_FIGURE(s, BOX), popcount(kept));
    if (kept == 0) {
        return;
    }
    lane_float denominator = DENOMINATOR(&p), top, bottom;
    lane_int tamed;
    tame(&p, &denominator, &tamed);
    depth_bounds(&p, &denominator, &rect, &top, &bottom);
    // A tame polygon's bound is never a NaN.
    MASK_ZERO;
    lane_int reaching = keep & tamed & KEPT(top >= threshold);
    lane_int marked = reaching & KEPT(*(__local const lane_int *)entries < (lane_int)(0));
    uint untame = kept & ~lane_bits(&tamed);
    uint odd = lane_bits(&marked);
    uint open = lane_bits(&reaching) & ~odd;
    COUNT(s->figures, SCREEN_FIGURE(s, STAGED), popcount(untame | odd | open));
    if (odd != 0) {
        lane_int contains;
        box_contains(&p, &rect, &contains);
        lane_int covers = marked & contains;
        s->floor = fmax(s->floor, masked_max(&bottom, &covers));
    }
    // Lane by lane through local memory: a vector lane picked by a variable
    // would make the compiler put the vector in private memory.
    *(__local lane_float *)s->bounds = top;
    *(__local lane_float *)(s->bounds + LANES) = bottom;
    uint bits = untame;
    while (bits != 0) {
        list_append(s, entries[take_lowest_bit(&bits)], INFINITY, NO_EDGES_KNOWN);
    }
    bits = odd;
    while (bits != 0) {
        int k = take_lowest_bit(&bits);
        if (!(s->bounds[k] < s->floor)) {
            list_append(s, entries[k], s->bounds[k], NO_EDGES_KNOWN);
        }
    }
    bits = open;
    int staged = s->staged;
    while (bits != 0) {
        int k = take_lowest_bit(&bits);
        s->stage_index[staged] = entries[k];
        s->stage_top[staged] = s->bounds[k];
        s->stage_bottom[staged] = s->bounds[LANES + k];
        staged++;
    }
    s->staged = staged;
}

// Once a vector of entries waits in the box stage, they go through the
// bound test, and the rest move down.
INLINE void test_full_box_stage(__global const float *polygons, const pixel_area *area,
                                float threshold, screen *s)
{
    int boxed = s->boxed;
    if (boxed >= LANES) {
        screen_bounds(polygons, s->box_index, LANES, area, threshold, s);
        for (int i = 0; i < boxed - LANES; i++) {
            s->box_index[i] = s->box_index[LANES + i];
        }
        s->boxed = boxed - LANES;
    }
}

// Entries first .. first + LANES - 1 (those below count) of a packed list
// in no order: those whose bound reaches the threshold wait in the box
// stage (which the bound test takes them from), and every vector of them
// goes through the bound test. Returns how many reach it.
INLINE int screen_packed(__global const float *polygons, __local const int *list, int first,
                         int count, const pixel_area *area, float threshold, screen *s)
{
    lane_int packed = *(__local const lane_int *)(list + first);
    lane_int used, reaching;
    lanes_below(count - first, &used);
    MASK_ZERO;
    reaching = used & KEPT(AS_LANE_FLOAT(packed & 0x7FFF0000) >= (lane_float)(threshold));
    uint bits = lane_bits(&reaching);
    int boxed = s->boxed;
    while (bits != 0) {
        s->box_index[boxed] = PACKED_ENTRY(list[first + take_lowest_bit(&bits)]);
        boxed++;
    }
    int staged = boxed - s->boxed;
    s->boxed = boxed;
    test_full_box_stage(polygons, area, threshold, s);
    return staged;
}

// Polygons first .. first + LANES - 1 (those below count) against the
// rectangle's box: those whose box meets it wait in the box stage, and
// every vector of them goes through the bound test. What this cheap test
// drops costs no bound.
NOT_INLINED void screen_boxes(__global const float *polygons, int first, int count,
                              const pixel_area *area, float threshold, screen *s)
{
    lane_rects rect;
    area_rects(area, &rect);
    lane_polygons p;
    gather_coordinates(polygons, first, count, &p);
    lane_int keep, used;
    box_meets(&p, &rect, &keep);
    lanes_below(count - first, &used);
    keep &= used;
    uint bits = lane_bits(&keep);
    if (STEP_LEFT_OUT(2)) {
        s->sink += bits;
        bits = 0;
    }
    int boxed = s->boxed;
    while (bits != 0) {
        s->box_index[boxed] = first + take_lowest_bit(&bits);
        boxed++;
    }
    s->boxed = boxed;
    test_full_box_stage(polygons, area, threshold, s);
}

// Tests what waits in the stages and leaves them empty, then leaves out of
// the list what the floor has overtaken.
APART void finish_screen(__global const float *polygons, const pixel_area *area,
                         float threshold, screen *s)
{
    if (s->boxed > 0) {
        screen_bounds(polygons, s->box_index, s->boxed, area, threshold, s);
        s->boxed = 0;
    }
    while (s->staged > 0) {
        test_staged(polygons, area, min(s->staged, LANES), s);
    }
    drop_below_floor(s);
}

// A screen for a list at `index` (packed: a region's or a quad's), empty, with
// the given stage arrays and the region's figures.
INLINE void start_screen(__local int *index, int packed, __local int *box_index,
                         __local int *stage_index, __local float *stage_top,
                         __local float *stage_bottom, __local float *lanes,
                         __local uint *figures, screen *s)
{
    s->index = index;
    s->top = 0;
    s->edges = 0;
    s->packed = packed;
    s->level = packed ? SCREEN_REGION : SCREEN_SUB_TILE;
    s->listed = 0;
    s->boxed = 0;
    s->staged = 0;
    s->floor = 0.0f;
    s->box_index = box_index;
    s->stage_index = stage_index;
    s->stage_top = stage_top;
    s->stage_bottom = stage_bottom;
    s->bounds = lanes;
    s->figures = figures;
    s->sink = 0;
}

// A radix sort's 256 digit counts, cleared before a pass.
INLINE void clear_digit_counts(__local int *digit_start)
{
    for (int d = 0; d < 256; d++) {
        digit_start[d] = 0;
    }
}

// A radix sort's 256 digit counts turned into each digit's first place.
INLINE void counts_to_first_places(__local int *digit_start)
{
    int start = 0;
    for (int d = 0; d < 256; d++) {
        int n = digit_start[d];
        digit_start[d] = start;
        start += n;
    }
}
