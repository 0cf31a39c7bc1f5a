#include "work_model.h"

#include "frame_compare.h"
#include "kernel_runner.h"
#include "raster_reference.h"
#include "scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const uint32_t scene_seed = 0x5EED0001u;

// Calibration scenes: one tile of pixels and polygons on which every lane
// takes the same path, so that the count difference between two of them is
// the cost of one stage for one pixel-polygon pair.
const int tile_width = 32;
const int tile_height = 4;
const int calibration_polygons = 64;

// The stages a pixel-polygon pair may need, in the order each kernel takes
// them. Baseline: box test, crossing count (box holds), depth and update
// (crossing odd). Library: box test (eight at a time), depth (box holds,
// one bit-scan step), crossing count and update (depth wins).
enum calibration { no_polygons, boxes_miss, second_stage_only, every_stage, calibration_count };

const char *const kernel_names[2] = {"baseline", "library"};

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------

void add_copies(std::vector<float> &polygons, const float (&record)[9], int count, bool rising_depth)
{
    for (int i = 0; i < count; i++) {
        float copy[9];
        std::copy(record, record + 9, copy);
        if (rising_depth) {
            copy[2] = copy[5] = copy[8] = static_cast<float>(i + 1); // each one wins
        }
        polygons.insert(polygons.end(), copy, copy + 9);
    }
}

// kernel 0 is the baseline, 1 the library's kernel.
std::vector<float> calibration_polygons_for(calibration which, int kernel)
{
    // Far from the tile: no box holds a pixel.
    const float far_away[9] = {1000, 1000, 1, 1010, 1000, 1, 1000, 1010, 1};
    // Holds the whole tile, at depth 0, which never beats the depth so far.
    const float covers_flat[9] = {-10, -10, 0, 100, -10, 0, -10, 100, 0};
    // A sliver along x + y = 90: its box holds the tile, the sliver misses it.
    const float sliver[9] = {-10, 100, 1, 100, -10, 1, 100, -9, 1};
    std::vector<float> polygons;
    switch (which) {
    case no_polygons:
        break;
    case boxes_miss:
        add_copies(polygons, far_away, calibration_polygons, false);
        break;
    case second_stage_only:
        add_copies(polygons, kernel == 0 ? sliver : covers_flat, calibration_polygons, false);
        break;
    case every_stage:
        add_copies(polygons, covers_flat, calibration_polygons, true);
        break;
    default:
        break;
    }
    return polygons;
}

// ---------------------------------------------------------------------------
// Host stages: which stages each pixel-polygon pair needs
// ---------------------------------------------------------------------------

const uint8_t box_holds_bit = 1;  // the box holds the pixel
const uint8_t depth_wins_bit = 2; // the plane depth beats the depth so far
const uint8_t odd_bit = 4;        // the crossing count is odd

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

// Stage bits of every polygon at one pixel, in index order; the depth so
// far follows the rules, so the bits are the same for both kernels.
// Returns the pixel's colour, to be held against the reference.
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

struct stage_table {
    int width;
    int height;
    int polygon_count;
    std::vector<uint8_t> bits; // [pixel][polygon]
    const uint8_t *at(int x, int y) const
    {
        return bits.data() + (static_cast<size_t>(y) * width + x) * polygon_count;
    }
};

// Fails (returns false) when the stage walk does not give the reference's
// frame, so the model cannot drift from the rules.
bool build_stage_table(const std::vector<float> &polygons, int polygon_count, int width,
                       int height, stage_table &table)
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
                fprintf(stderr, "stage walk gives 0x%08X at (%d, %d), the reference 0x%08X\n",
                        colour, x, y, expected);
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Oclgrind's counts
// ---------------------------------------------------------------------------

// One kernel launch: instructions executed, by Oclgrind's opcode name.
typedef std::map<std::string, long long> launch_counts;

long long total_of(const launch_counts &counts)
{
    long long total = 0;
    for (const auto &entry : counts) total += entry.second;
    return total;
}

// Plain classes of instructions; a GPU spends its time much the same way.
const int class_count = 6;
const char *const class_names[class_count] = {
    "global loads", "float arithmetic", "divisions", "compares, branches",
    "vector shuffles", "the rest"};

int class_of(const std::string &name)
{
    auto is = [&](const char *prefix) { return name.compare(0, strlen(prefix), prefix) == 0; };
    if (is("load global") || is("call _Z5vload") || is("call _Z6vload")) return 0;
    if (name == "fadd" || name == "fsub" || name == "fmul" || name == "fneg" ||
        is("call _Z4fmin") || is("call _Z4fmax") || is("call _Z5clamp")) return 1;
    if (name == "fdiv" || name == "udiv" || name == "sdiv" || name == "urem" ||
        name == "srem" || name == "frem") return 2;
    if (name == "fcmp" || name == "icmp" || name == "br" || name == "select" ||
        name == "switch") return 3;
    if (name == "shufflevector" || name == "extractelement" || name == "insertelement") return 4;
    return 5;
}

// Oclgrind prints, for every launch, "Instructions executed for kernel
// 'NAME':" and then lines "COUNT - OPCODE", the loads as "load global (N
// bytes)"; the byte figure is dropped.
std::vector<launch_counts> parse_inst_counts(const std::string &output)
{
    std::vector<launch_counts> launches;
    size_t position = 0;
    bool in_block = false;
    while (position < output.size()) {
        size_t end = output.find('\n', position);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(position, end - position);
        position = end + 1;
        if (line.compare(0, 32, "Instructions executed for kernel") == 0) {
            launches.emplace_back();
            in_block = true;
            continue;
        }
        long long count = 0;
        char name[256] = {};
        if (in_block && sscanf(line.c_str(), " %lld - %255[^\n]", &count, name) == 2) {
            std::string opcode = name;
            size_t bytes = opcode.find(" (");
            if (bytes != std::string::npos) opcode.erase(bytes);
            launches.back()[opcode] += count;
        } else {
            in_block = false;
        }
    }
    return launches;
}

// ---------------------------------------------------------------------------
// The GPU model
// ---------------------------------------------------------------------------

// Instructions per stage for one kernel, from the calibration launches.
struct stage_costs {
    double fixed;  // per pixel, with no polygons
    double box;    // per polygon: the box test
    double second; // baseline: crossing count; library: bit-scan step and depth
    double third;  // baseline: depth and update; library: crossing count and update
};

stage_costs costs_from(const launch_counts *calibration_launches)
{
    const double pixels = tile_width * tile_height;
    const double pairs = pixels * calibration_polygons;
    double t0 = static_cast<double>(total_of(calibration_launches[no_polygons]));
    double t1 = static_cast<double>(total_of(calibration_launches[boxes_miss]));
    double t2 = static_cast<double>(total_of(calibration_launches[second_stage_only]));
    double t3 = static_cast<double>(total_of(calibration_launches[every_stage]));
    return {t0 / pixels, (t1 - t0) / pairs, (t2 - t1) / pairs, (t3 - t2) / pairs};
}

struct warp_shape {
    int width;
    int height;
};

// What one warp executes for the baseline: every polygon's box test; the
// crossing count when any lane's box holds; the depth when any lane's count
// is odd.
double baseline_warp(const stage_table &t, const std::vector<const uint8_t *> &lanes,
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
            for (size_t l = 0; l < lanes.size(); l++) {
                int seen = 0;
                for (int p = first; p < last; p++) {
                    uint8_t b = lanes[l][p];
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

// Instructions all warps of the frame execute, warps tiling the frame
// row-major (a warp at the right or bottom edge has fewer lanes).
double frame_warps(const stage_table &t, warp_shape shape, int kernel, const stage_costs &c)
{
    double executed = 0.0;
    for (int wy = 0; wy < t.height; wy += shape.height) {
        for (int wx = 0; wx < t.width; wx += shape.width) {
            std::vector<const uint8_t *> lanes;
            for (int y = wy; y < std::min(wy + shape.height, t.height); y++) {
                for (int x = wx; x < std::min(wx + shape.width, t.width); x++) {
                    lanes.push_back(t.at(x, y));
                }
            }
            executed += kernel == 0 ? baseline_warp(t, lanes, c) : library_warp(t, lanes, c);
        }
    }
    return executed;
}

// ---------------------------------------------------------------------------
// The child, under Oclgrind
// ---------------------------------------------------------------------------

bool run_scene(kernel_runner &runner, const std::vector<float> &polygons, int polygon_count,
               int width, int height, std::vector<uint32_t> &frame)
{
    frame.assign(static_cast<size_t>(width) * height, 0);
    cl_int status = runner_run(runner, polygons.data(), polygon_count, width, height, 0,
                               frame.data(), nullptr);
    if (status != CL_SUCCESS) {
        printf("kernel run failed with OpenCL status %d\n", status);
        return false;
    }
    return true;
}

int counted_child(const char *baseline_source, const char *library_source, int polygon_count,
                  int size)
{
    cl_device_id device = runner_find_device(false);
    if (device == nullptr || runner_device_name(device).find("Oclgrind") == std::string::npos) {
        printf("the counted run must be on Oclgrind's device (run it through --inst-counts)\n");
        return 1;
    }
    printf("device: %s\n", runner_device_name(device).c_str());
    std::vector<float> scene = whole_number_polygons(scene_seed, polygon_count, size);
    std::vector<uint32_t> expected(static_cast<size_t>(size) * size);
    reference_frame(scene.data(), polygon_count, size, size, 0, expected.data());
    const char *sources[2] = {baseline_source, library_source};
    for (int kernel = 0; kernel < 2; kernel++) {
        kernel_runner runner;
        std::string error;
        if (!runner_open(runner, device, sources[kernel], error)) {
            printf("%s kernel: %s\n", kernel_names[kernel], error.c_str());
            return 1;
        }
        std::vector<uint32_t> frame;
        bool ok = true;
        for (int which = 0; which < calibration_count && ok; which++) {
            std::vector<float> polygons =
                calibration_polygons_for(static_cast<calibration>(which), kernel);
            ok = run_scene(runner, polygons, static_cast<int>(polygons.size() / 9), tile_width,
                           tile_height, frame);
        }
        ok = ok && run_scene(runner, scene, polygon_count, size, size, frame);
        runner_close(runner);
        if (!ok) {
            return 1;
        }
        frame_difference difference = compare_frames(expected.data(), frame.data(), size, size);
        if (difference.differing != 0) {
            printf("MISMATCH: %s kernel on the scaled scene: %s\n", kernel_names[kernel],
                   describe_difference(difference, size, size).c_str());
            return 1;
        }
        printf("%s kernel: scaled frame matches the reference\n", kernel_names[kernel]);
        fflush(stdout);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The parent
// ---------------------------------------------------------------------------

std::string own_path()
{
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "raster_bench";
}

std::string shell_quoted(const std::string &text)
{
    std::string quoted = "'";
    for (char ch : text) {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

// Runs the child under Oclgrind's instruction counting; its output and
// whether it succeeded.
bool run_child(int polygon_count, int size, std::string &output)
{
    std::string command = "oclgrind --inst-counts " + shell_quoted(own_path()) +
                          " --inst-counts-child --polygons " + std::to_string(polygon_count) +
                          " --size " + std::to_string(size) + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    int status = pclose(pipe);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void print_classes(const launch_counts &baseline, const launch_counts &library, double pairs)
{
    double per_class[2][class_count] = {};
    const launch_counts *launches[2] = {&baseline, &library};
    for (int k = 0; k < 2; k++) {
        for (const auto &entry : *launches[k]) {
            per_class[k][class_of(entry.first)] += static_cast<double>(entry.second) / pairs;
        }
    }
    printf("instructions per pixel-polygon pair (Oclgrind --inst-counts):\n");
    printf("  %-20s %10s %10s %8s\n", "class", "baseline", "library", "ratio");
    double totals[2] = {};
    for (int c = 0; c < class_count; c++) {
        totals[0] += per_class[0][c];
        totals[1] += per_class[1][c];
        double ratio = per_class[1][c] > 0.0 ? per_class[0][c] / per_class[1][c] : 0.0;
        printf("  %-20s %10.3f %10.3f %7.2fx\n", class_names[c], per_class[0][c], per_class[1][c],
               ratio);
    }
    printf("  %-20s %10.3f %10.3f %7.2fx\n", "all", totals[0], totals[1], totals[0] / totals[1]);
    printf("ratio baseline / library (instructions): %.2fx\n\n", totals[0] / totals[1]);
}

struct stage_rates {
    double pixels = 0, pairs = 0, box = 0, wins = 0, odd = 0;
};

void add_rates(const uint8_t *bits, int polygon_count, stage_rates &r)
{
    r.pixels++;
    r.pairs += polygon_count;
    for (int p = 0; p < polygon_count; p++) {
        if (!(bits[p] & box_holds_bit)) continue;
        r.box++;
        if (bits[p] & depth_wins_bit) r.wins++;
        if (bits[p] & odd_bit) r.odd++;
    }
}

// How often each stage runs, as shares of the pairs whose box holds the
// pixel: what the scaled scene must keep of the real one.
void print_rates(const char *label, const stage_rates &r)
{
    printf("  %-34s box holds %.3f of pairs (%6.1f per pixel); of those, depth wins %.3f, "
           "crossing count odd %.3f\n",
           label, r.box / r.pairs, r.box / r.pixels, r.wins / r.box, r.odd / r.box);
}

// The library's own scene, 20,000 polygons of 1..800 over 800 x 800, on
// every 20th pixel in each direction.
stage_rates real_scene_rates()
{
    const int polygon_count = 20000;
    const int size = 800;
    std::vector<float> scene = whole_number_polygons(scene_seed, polygon_count, size);
    std::vector<uint8_t> bits(polygon_count);
    stage_rates r;
    for (int y = 10; y < size; y += 20) {
        for (int x = 10; x < size; x += 20) {
            pixel_stages(scene, polygon_count, x, y, bits.data());
            add_rates(bits.data(), polygon_count, r);
        }
    }
    return r;
}

void print_stage_rates(const stage_table &t)
{
    stage_rates scaled;
    for (int y = 0; y < t.height; y++) {
        for (int x = 0; x < t.width; x++) {
            add_rates(t.at(x, y), t.polygon_count, scaled);
        }
    }
    printf("stages (host walk):\n");
    print_rates("this scene:", scaled);
    print_rates("800x800, 20000 polygons (sampled):", real_scene_rates());
    printf("\n");
}

bool parse_value(const char *text, int low, int high, int &value)
{
    char *end = nullptr;
    long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

int model_parent(int polygon_count, int size)
{
    printf("scene:   %d polygons of whole numbers 1..%d over %dx%d, seed 0x%08X\n",
           polygon_count, size, size, size, scene_seed);
    printf("calibration: %dx%d pixels, %d polygons per stage scene\n\n", tile_width,
           tile_height, calibration_polygons);
    fflush(stdout);

    // The stage table first: it checks the calibration scenes and the scene.
    for (int kernel = 0; kernel < 2; kernel++) {
        // The baseline never looks at the depth of a pair whose count is
        // even, the library's kernel never counts crossings for a depth
        // that loses: only the bits that kernel acts on must agree.
        const uint8_t acted_on = kernel == 0 ? box_holds_bit | odd_bit : box_holds_bit | depth_wins_bit;
        const uint8_t wanted[calibration_count] = {0, 0, box_holds_bit, acted_on};
        for (int which = 1; which < calibration_count; which++) {
            std::vector<float> polygons =
                calibration_polygons_for(static_cast<calibration>(which), kernel);
            stage_table t;
            if (!build_stage_table(polygons, calibration_polygons, tile_width, tile_height, t)) {
                return 1;
            }
            for (uint8_t b : t.bits) {
                if ((b & acted_on) != wanted[which]) {
                    fprintf(stderr, "%s calibration scene %d: a pair takes stages 0x%X, not 0x%X\n",
                            kernel_names[kernel], which, b & acted_on, wanted[which]);
                    return 1;
                }
            }
        }
    }
    std::vector<float> scene = whole_number_polygons(scene_seed, polygon_count, size);
    stage_table table;
    if (!build_stage_table(scene, polygon_count, size, size, table)) {
        return 1;
    }
    print_stage_rates(table);

    std::string output;
    bool child_ok = run_child(polygon_count, size, output);
    std::vector<launch_counts> launches = parse_inst_counts(output);
    const size_t per_kernel = calibration_count + 1;
    if (!child_ok || launches.size() != 2 * per_kernel) {
        printf("%s", output.c_str());
        printf("FAILED: the counted run under oclgrind %s (%zu launches counted, %zu expected)\n",
               child_ok ? "gave too few counts" : "failed", launches.size(), 2 * per_kernel);
        return 1;
    }
    // The child's own lines: device and frame verdicts.
    for (const char *key : {"device: ", "baseline kernel: ", "library kernel: "}) {
        size_t at = output.find(key);
        if (at != std::string::npos) {
            printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
        }
    }
    printf("\n");

    double pairs = static_cast<double>(size) * size * polygon_count;
    const launch_counts &baseline_scene = launches[per_kernel - 1];
    const launch_counts &library_scene = launches[2 * per_kernel - 1];
    print_classes(baseline_scene, library_scene, pairs);

    stage_costs costs[2] = {costs_from(&launches[0]), costs_from(&launches[per_kernel])};
    printf("instructions per stage (calibration scenes, every lane on one path):\n");
    printf("  baseline: %.1f per pixel, %.1f box test, %.1f crossing count, %.1f depth\n",
           costs[0].fixed, costs[0].box, costs[0].second, costs[0].third);
    printf("  library:  %.1f per pixel, %.1f box test (per polygon), %.1f bit-scan step and "
           "depth, %.1f crossing count\n\n",
           costs[1].fixed, costs[1].box, costs[1].second, costs[1].third);

    // One lane per warp is the work-items one by one: the model's stage
    // costs should then give what Oclgrind counted on the scene.
    const launch_counts *scene_counts[2] = {&baseline_scene, &library_scene};
    printf("modelled against counted, one lane per warp:\n");
    for (int k = 0; k < 2; k++) {
        double modelled = frame_warps(table, {1, 1}, k, costs[k]);
        double counted = static_cast<double>(total_of(*scene_counts[k]));
        printf("  %-8s modelled %.4g, counted %.4g (%+.1f%%)\n", kernel_names[k], modelled,
               counted, 100.0 * (modelled - counted) / counted);
    }
    printf("\nmodelled warp instructions (SIMT: a stage runs when any lane needs it;\n"
           "the bit-scan loop as long as the busiest lane):\n");
    const warp_shape shapes[] = {{8, 4}, {32, 1}, {8, 8}, {64, 1}};
    for (warp_shape shape : shapes) {
        double baseline = frame_warps(table, shape, 0, costs[0]);
        double library = frame_warps(table, shape, 1, costs[1]);
        printf("  %2d lanes (%2dx%d): baseline %.4g, library %.4g, ratio baseline / library %.2fx\n",
               shape.width * shape.height, shape.width, shape.height, baseline, library,
               baseline / library);
    }
    return 0;
}

} // namespace

int work_model_main(int argc, char **argv, const char *baseline_source,
                    const char *library_source)
{
    int polygon_count = 2000;
    int size = 80;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--polygons") == 0 && i + 1 < argc &&
            parse_value(argv[i + 1], 1, 1000000, polygon_count)) {
            i++;
        } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   parse_value(argv[i + 1], 8, 4096, size)) {
            i++;
        } else {
            fprintf(stderr, "usage: raster_bench --inst-counts [--polygons N] [--size S]\n");
            return 2;
        }
    }
    if (strcmp(argv[1], "--inst-counts-child") == 0) {
        return counted_child(baseline_source, library_source, polygon_count, size);
    }
    return model_parent(polygon_count, size);
}
