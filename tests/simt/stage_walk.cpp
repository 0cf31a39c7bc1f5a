#include "stage_walk.h"

#include "raster_reference.h"

#include <algorithm>
#include <cmath>

namespace {

const int calibration_polygon_count = 64;

const uint8_t box_holds_bit = 1;  // the box holds the pixel
const uint8_t depth_wins_bit = 2; // the plane depth beats the depth so far
const uint8_t odd_bit = 4;        // the crossing count is odd

void add_copies(std::vector<float> &polygons, const float (&record)[9], bool rising_depth)
{
    for (int i = 0; i < calibration_polygon_count; i++) {
        float copy[9];
        std::copy(record, record + 9, copy);
        if (rising_depth) {
            copy[2] = copy[5] = copy[8] = static_cast<float>(i + 1); // each one wins
        }
        polygons.insert(polygons.end(), copy, copy + 9);
    }
}

float plane_depth(const float *v, float px, float py)
{
    float x0 = v[0], y0 = v[1], z0 = v[2], x1 = v[3], y1 = v[4], z1 = v[5];
    float x2 = v[6], y2 = v[7], z2 = v[8];
    float denominator = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    float w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / denominator;
    float w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / denominator;
    float w2 = 1.0f - w0 - w1;
    float z = w0 * z0 + w1 * z1 + w2 * z2;
    return z < 0.0f ? -z : z;
}

// Stage bits of every polygon at one pixel; the depth so far follows the
// rules, so the bits are the same for both kernels. Returns the colour.
uint32_t pixel_stages(const std::vector<float> &polygons, int polygon_count, int x, int y,
                      uint8_t *bits)
{
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    float z_pixel = 0.0f;
    uint32_t colour = 0x22222222u;
    for (int i = 0; i < polygon_count; i++) {
        const float *v = polygons.data() + static_cast<size_t>(i) * 9;
        uint8_t b = 0;
        float smallest_x = std::fmin(v[0], std::fmin(v[3], v[6]));
        float largest_x = std::fmax(v[0], std::fmax(v[3], v[6]));
        float smallest_y = std::fmin(v[1], std::fmin(v[4], v[7]));
        float largest_y = std::fmax(v[1], std::fmax(v[4], v[7]));
        if (smallest_x <= px && px <= largest_x && smallest_y <= py && py <= largest_y) {
            b |= box_holds_bit;
            float z = plane_depth(v, px, py);
            int crossings =
                reference_is_intersecting(px, py, 10000, 100000, v[0], v[1], v[3], v[4]) +
                reference_is_intersecting(px, py, 10000, 100000, v[3], v[4], v[6], v[7]) +
                reference_is_intersecting(px, py, 10000, 100000, v[6], v[7], v[0], v[1]);
            if (z > z_pixel) b |= depth_wins_bit;
            if (crossings % 2 != 0) b |= odd_bit;
            if ((b & depth_wins_bit) && (b & odd_bit)) {
                z_pixel = z;
                colour = (0xFFFFFFFFu / static_cast<uint32_t>(polygon_count)) *
                         static_cast<uint32_t>(i + 1);
            }
        }
        bits[i] = b;
    }
    return colour;
}

const uint8_t *stages_at(const stage_table &t, int x, int y)
{
    return t.bits.data() + (static_cast<size_t>(y) * t.width + x) * t.polygon_count;
}

// The straightforward kernel: every polygon's box test; the crossing count
// when any lane's box holds; the depth when any lane's count is odd.
double straightforward_warp(const stage_table &t, const std::vector<const uint8_t *> &lanes,
                            const stage_costs &c)
{
    double executed = c.fixed;
    for (int p = 0; p < t.polygon_count; p++) {
        uint8_t any = 0; // a lane's other bits are only set where its box holds
        for (const uint8_t *lane : lanes) {
            any |= lane[p];
        }
        executed += c.box;
        if (any & box_holds_bit) executed += c.second;
        if (any & odd_bit) executed += c.third;
    }
    return executed;
}

// The library's kernel: each block of eight is one box test for all lanes;
// the bit-scan loop then runs as many steps as the busiest lane has boxes,
// each step one depth, and the crossing count in a step where any lane's
// depth wins.
double library_warp(const stage_table &t, const std::vector<const uint8_t *> &lanes,
                    const stage_costs &c)
{
    double executed = c.fixed;
    for (int first = 0; first < t.polygon_count; first += 8) {
        int last = std::min(first + 8, t.polygon_count);
        executed += c.box * (last - first);
        // Step s of every lane is its s-th box in the block.
        for (int step = 0;; step++) {
            bool any_lane = false;
            bool any_wins = false;
            for (const uint8_t *lane : lanes) {
                int seen = 0;
                for (int p = first; p < last; p++) {
                    uint8_t b = lane[p];
                    if (!(b & box_holds_bit)) continue;
                    if (seen++ == step) {
                        any_lane = true;
                        any_wins = any_wins || (b & depth_wins_bit);
                        break;
                    }
                }
            }
            if (!any_lane) break;
            executed += c.second;
            if (any_wins) executed += c.third;
        }
    }
    return executed;
}

} // namespace

std::vector<float> calibration_polygons(int which, walked_kernel kernel)
{
    // Far from the tile: no box holds a pixel.
    const float far_away[9] = {1000, 1000, 1, 1010, 1000, 1, 1000, 1010, 1};
    // Holds the whole tile, at depth 0, which never beats the depth so far.
    const float covers_flat[9] = {-10, -10, 0, 100, -10, 0, -10, 100, 0};
    // A sliver along x + y = 90: its box holds the tile, the sliver misses it.
    const float sliver[9] = {-10, 100, 1, 100, -10, 1, 100, -9, 1};
    std::vector<float> polygons;
    if (which == 1) add_copies(polygons, far_away, false);
    if (which == 2) add_copies(polygons, kernel == walked_straightforward ? sliver : covers_flat, false);
    if (which == 3) add_copies(polygons, covers_flat, true);
    return polygons;
}

bool walk_stages(const std::vector<float> &polygons, int polygon_count, int width, int height,
                 stage_table &table, std::string &error)
{
    table.width = width;
    table.height = height;
    table.polygon_count = polygon_count;
    table.bits.assign(static_cast<size_t>(width) * height * polygon_count, 0);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t *bits = table.bits.data() + (static_cast<size_t>(y) * width + x) * polygon_count;
            uint32_t colour = pixel_stages(polygons, polygon_count, x, y, bits);
            uint32_t expected = reference_pixel(polygons.data(), polygon_count, x, y, 0);
            if (colour != expected) {
                error = "the stage walk gives " + std::to_string(colour) + " at (" +
                        std::to_string(x) + ", " + std::to_string(y) + "), the reference " +
                        std::to_string(expected);
                return false;
            }
        }
    }
    return true;
}

bool check_calibration(walked_kernel kernel, std::string &error)
{
    // The straightforward kernel never looks at the depth of a pair whose
    // count is even, the library's never counts crossings for a depth that
    // loses: only the bits the kernel acts on must be as intended.
    const uint8_t acted_on = kernel == walked_straightforward ? box_holds_bit | odd_bit
                                                              : box_holds_bit | depth_wins_bit;
    const uint8_t wanted[calibration_count] = {0, 0, box_holds_bit, acted_on};
    for (int which = 1; which < calibration_count; which++) {
        std::vector<float> polygons = calibration_polygons(which, kernel);
        stage_table t;
        if (!walk_stages(polygons, calibration_polygon_count, calibration_width,
                         calibration_height, t, error)) {
            return false;
        }
        for (uint8_t b : t.bits) {
            if ((b & acted_on) != wanted[which]) {
                error = "calibration scene " + std::to_string(which) + ": a pair takes stages " +
                        std::to_string(b & acted_on) + ", not " + std::to_string(wanted[which]);
                return false;
            }
        }
    }
    return true;
}

stage_costs costs_from(const double (&counts)[calibration_count])
{
    const double pixels = calibration_width * calibration_height;
    const double pairs = pixels * calibration_polygon_count;
    return {counts[0] / pixels, (counts[1] - counts[0]) / pairs, (counts[2] - counts[1]) / pairs,
            (counts[3] - counts[2]) / pairs};
}

double walked_warp_instructions(const stage_table &t, int shape_width, int shape_height,
                                walked_kernel kernel, const stage_costs &c)
{
    double executed = 0.0;
    for (int wy = 0; wy < t.height; wy += shape_height) {
        for (int wx = 0; wx < t.width; wx += shape_width) {
            std::vector<const uint8_t *> lanes;
            for (int y = wy; y < std::min(wy + shape_height, t.height); y++) {
                for (int x = wx; x < std::min(wx + shape_width, t.width); x++) {
                    lanes.push_back(stages_at(t, x, y));
                }
            }
            executed += kernel == walked_straightforward ? straightforward_warp(t, lanes, c)
                                                         : library_warp(t, lanes, c);
        }
    }
    return executed;
}
