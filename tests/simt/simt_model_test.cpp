// Checks of the SIMT model plugin (tools/simt/simt_model.cpp), each run under
// Oclgrind by this program's own child mode:
//
//   --case lane_count    at one lane per warp the model counts exactly what
//                        Oclgrind's --inst-counts counts, for the three
//                        kernels, whole frames and sub-rectangles, groups
//                        of 16x16, 8x4 and 5x5 (barriers, partial warps)
//   --case lockstep      hand-made kernels (lockstep_cases.cl): a branch
//                        taken by some lanes, loops with lane-dependent trip
//                        counts, nested loops, calls in divergent branches,
//                        barriers, local memory, global transactions and
//                        four-wide arithmetic, each warp count (plain and
//                        scalarized) as the rule fixes it
//   --case stage_walk    on the two per-pixel kernels the model agrees
//                        within 15 % with the host's stage walk (stage_walk.h)
//   --case sample_exact  a launch of a 32x32 block costs each of its
//                        work-groups exactly what they cost in the launch
//                        of the whole frame, for the CPU kernel, whose
//                        tiles follow from the global size
//   --case isa           hand-made kernels (isa_cases.cl): each division
//                        weighs its GPU's sequence (gpu_isa.h), against a
//                        twin that multiplies; the busiest-warp path takes
//                        the most one warp issues in each barrier interval;
//                        a chain of divisions makes the latency path wait
//                        for each sequence's critical path; loops of one
//                        class (minima and maxima, additions,
//                        multiplications, conversions) cost each iteration
//                        its classes' instructions and its pipes' clocks
//   --case registers     the register counts clang 15 gives fixtures of a
//                        known number of live values for gfx1032, and the
//                        occupancy that follows, as LLVM states it
//   --case ptxas_parse   the figures read from ptxas's -v messages (its
//                        own text: an entry that spills, entries whose
//                        names share a prefix, a function after an entry)
//   --case sm86_registers
//                        the register counts ptxas gives the same fixtures
//                        for sm_86, and the GPU kernel's, against its IEEE
//                        division's and the amdgcn compile's local memory
//   --case memory        hand-made kernels (memory_cases.cl): a coalesced
//                        load, a load 36 bytes apart, a two-way bank
//                        conflict, local words 36 bytes apart, a broadcast
//                        and an atomic on one word, each term of the
//                        roofline's memory side as the rules fix it; the
//                        occupancy of groups of several sizes, local
//                        memories and registers on the RTX 3060 and the
//                        RX 6600; and the terms of the barrier intervals
//
// The kernels are named by --library, --straightforward, --cpu, --lockstep,
// --memory, --isa, --registers and --gpu FILE. Exit status 0 when every check of the case holds.
//
// simt_model_test --child --kernel FILE [--scene N,RANGE | --values V,V,...]
//                 [--no-check] --launch W,H,LX,LY,VIEW[,RX,RY,RW,RH]...
//   the child: each --launch runs the kernel over a W x H frame (or the
//   region RX,RY RWxRH of it) with work-groups LX x LY, on the polygons
//   given before it, and unless --no-check holds the frame to the reference.

#include "device_list.h"
#include "kernel_runner.h"
#include "raster_reference.h"
#include "scenes.h"
#include "simt_roofline.h"
#include "simt_run.h"
#include "stage_walk.h"
#include "gpu_registers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const uint32_t scene_seed = 0x5EED0001u;

struct kernel_files {
    std::string library;
    std::string straightforward;
    std::string cpu;
    std::string lockstep;
    std::string memory;
    std::string isa;
    std::string registers;
    std::string gpu;
};

// ---------------------------------------------------------------------------
// Launches: what the parent asks of the child
// ---------------------------------------------------------------------------

struct launch_spec {
    int width = 0;
    int height = 0;
    int local_x = 0;
    int local_y = 0;
    int view = 0;
    int region[4] = {0, 0, 0, 0}; // a zero size: the whole frame
};

std::string launch_text(const launch_spec &l)
{
    std::string text = std::to_string(l.width) + "," + std::to_string(l.height) + "," +
                       std::to_string(l.local_x) + "," + std::to_string(l.local_y) + "," +
                       std::to_string(l.view);
    if (l.region[2] > 0) {
        for (int v : l.region) text += "," + std::to_string(v);
    }
    return text;
}

bool parse_launch(const char *text, launch_spec &l)
{
    int n = sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d", &l.width, &l.height, &l.local_x,
                   &l.local_y, &l.view, &l.region[0], &l.region[1], &l.region[2], &l.region[3]);
    return (n == 5 || n == 9) && l.width > 0 && l.height > 0 && l.local_x > 0 && l.local_y > 0;
}

std::string values_text(const std::vector<float> &values)
{
    std::string text;
    for (float v : values) {
        char number[32];
        snprintf(number, sizeof number, "%.9g", v);
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

std::vector<float> parse_values(const char *text)
{
    std::vector<float> values;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        values.push_back(strtof(item.c_str(), nullptr));
    }
    return values;
}

// One child run: a kernel and its launches, each on the data given before it.
struct child_run {
    std::string kernel;
    std::vector<std::string> arguments; // after --kernel
    std::vector<launch_spec> launches;
};

void add_scene(child_run &run, int polygons, int range)
{
    run.arguments.push_back("--scene");
    run.arguments.push_back(std::to_string(polygons) + "," + std::to_string(range));
}

void add_values(child_run &run, const std::vector<float> &values)
{
    run.arguments.push_back("--values");
    run.arguments.push_back(values_text(values));
}

void add_launch(child_run &run, const launch_spec &l)
{
    run.arguments.push_back("--launch");
    run.arguments.push_back(launch_text(l));
    run.launches.push_back(l);
}

// Runs the child under Oclgrind; its launches as the plugin counted them,
// one for each launch asked for, or false with the child's output shown.
bool run_counted(const child_run &run, const simt_options &options,
                 std::vector<simt_launch> &counted)
{
    std::vector<std::string> command = {simt_own_path(), "--child", "--kernel", run.kernel};
    command.insert(command.end(), run.arguments.begin(), run.arguments.end());
    std::string output;
    bool ok = simt_run(command, options, counted, output);
    if (!ok || counted.size() != run.launches.size()) {
        printf("%s", output.c_str());
        printf("FAILED: %s under oclgrind: %s (%zu launches counted, %zu made)\n",
               run.kernel.c_str(), ok ? "a launch went uncounted" : "the run failed",
               counted.size(), run.launches.size());
        return false;
    }
    return true;
}

simt_options options_for(std::vector<unsigned> widths, bool oclgrind_counts)
{
    simt_options options;
    options.widths = widths;
    options.oclgrind_counts = oclgrind_counts;
    options.oclgrind_options = {"--local-mem-size", "65536"};
    return options;
}

// ---------------------------------------------------------------------------
// The child
// ---------------------------------------------------------------------------

bool region_matches(const launch_spec &l, const std::vector<float> &polygons, int polygon_count,
                    const std::vector<uint32_t> &frame)
{
    int rx = l.region[0], ry = l.region[1];
    int rw = l.region[2] > 0 ? l.region[2] : l.width;
    int rh = l.region[2] > 0 ? l.region[3] : l.height;
    for (int y = 0; y < l.height; y++) {
        for (int x = 0; x < l.width; x++) {
            bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
            uint32_t expected =
                inside ? reference_pixel(polygons.data(), polygon_count, x, y, l.view)
                       : runner_poison_pixel;
            uint32_t actual = frame[static_cast<size_t>(y) * l.width + x];
            if (actual != expected) {
                printf("MISMATCH: launch %s, pixel (%d, %d): expected 0x%08X, got 0x%08X\n",
                       launch_text(l).c_str(), x, y, expected, actual);
                return false;
            }
        }
    }
    return true;
}

int child_main(int argc, char **argv)
{
    cl_device_id device = runner_find_device(false);
    if (device == nullptr || device_name(device).find("Oclgrind") == std::string::npos) {
        printf("the child must run on Oclgrind's device\n");
        return 1;
    }
    std::string kernel_path, text, error;
    std::vector<float> polygons;
    int polygon_count = 0;
    bool check = true;
    kernel_runner runner;
    bool open = false;
    for (int i = 2; i < argc; i++) {
        const char *value = i + 1 < argc ? argv[i + 1] : "";
        if (strcmp(argv[i], "--no-check") == 0) {
            check = false;
            continue;
        }
        i++;
        if (strcmp(argv[i - 1], "--kernel") == 0) {
            kernel_path = value;
            if (!read_text_file(kernel_path, text) || !runner_open(runner, device, text.c_str(), error)) {
                printf("kernel %s: %s\n", kernel_path.c_str(), error.c_str());
                return 1;
            }
            open = true;
        } else if (strcmp(argv[i - 1], "--scene") == 0) {
            int range = 0;
            if (sscanf(value, "%d,%d", &polygon_count, &range) != 2) return 2;
            polygons = whole_number_polygons(scene_seed, polygon_count, range);
        } else if (strcmp(argv[i - 1], "--values") == 0) {
            polygons = parse_values(value);
            polygon_count = static_cast<int>((polygons.size() + 8) / 9);
            polygons.resize(static_cast<size_t>(polygon_count) * 9, 0.0f);
        } else if (strcmp(argv[i - 1], "--launch") == 0) {
            launch_spec l;
            if (!open || !parse_launch(value, l)) {
                printf("bad launch %s\n", value);
                return 2;
            }
            runner.local_size[0] = static_cast<size_t>(l.local_x);
            runner.local_size[1] = static_cast<size_t>(l.local_y);
            for (int d = 0; d < 2; d++) {
                runner.region_origin[d] = static_cast<size_t>(l.region[d]);
                runner.region_size[d] = static_cast<size_t>(l.region[2 + d]);
            }
            std::vector<uint32_t> frame(static_cast<size_t>(l.width) * l.height);
            cl_int status = runner_run(runner, polygons.data(), polygon_count, l.width, l.height,
                                       l.view, frame.data(), nullptr);
            if (status != CL_SUCCESS) {
                printf("launch %s failed with OpenCL status %d\n", value, status);
                return 1;
            }
            if (check && !region_matches(l, polygons, polygon_count, frame)) {
                return 1;
            }
        } else {
            printf("unknown child argument %s\n", argv[i - 1]);
            return 2;
        }
    }
    printf("device: %s\n", device_name(device).c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// Checks, as a table: each row says where it went wrong
// ---------------------------------------------------------------------------

struct check_table {
    int failed = 0;
    int passed = 0;
};

// A row whose statement holds or not: ok or FAIL, where, and the figures
// (a printf format and its values) that show why.
__attribute__((format(printf, 4, 5))) void
expect_true(check_table &t, bool ok, const std::string &where, const char *figures, ...)
{
    printf("  %-4s %-72s ", ok ? "ok" : "FAIL", where.c_str());
    va_list values;
    va_start(values, figures);
    vprintf(figures, values);
    va_end(values);
    printf("\n");
    (ok ? t.passed : t.failed)++;
}

void expect_equal(check_table &t, const std::string &where, unsigned long long model,
                  unsigned long long expected)
{
    bool ok = model == expected;
    expect_true(t, ok, where, "model %llu, expected %llu", model, expected);
}

int verdict(const check_table &t)
{
    printf("%d passed, %d failed\n", t.passed, t.failed);
    return t.failed == 0 && t.passed > 0 ? 0 : 1;
}

uint64_t warps_of(const simt_launch &l, unsigned width)
{
    uint64_t groups = 1, lanes = 1;
    for (int d = 0; d < 3; d++) {
        groups *= (l.global[d] + l.local[d] - 1) / l.local[d];
        lanes *= l.local[d];
    }
    return groups * ((lanes + width - 1) / width);
}

// ---------------------------------------------------------------------------
// --case lane_count
// ---------------------------------------------------------------------------

int lane_count_case(const kernel_files &k)
{
    std::vector<child_run> runs;
    for (const std::string &kernel : {k.straightforward, k.library}) {
        child_run run{kernel, {}, {}};
        add_scene(run, 64, 32);
        add_launch(run, {32, 32, 16, 16, 0, {0, 0, 0, 0}});
        add_launch(run, {32, 32, 8, 4, 1, {8, 16, 16, 8}});
        runs.push_back(run);
    }
    child_run cpu{k.cpu, {}, {}};
    add_scene(cpu, 200, 30);
    add_launch(cpu, {30, 30, 5, 5, 0, {0, 0, 0, 0}});
    add_launch(cpu, {32, 32, 16, 16, 1, {0, 0, 0, 0}});
    runs.push_back(cpu);

    check_table t;
    for (const child_run &run : runs) {
        std::vector<simt_launch> counted;
        if (!run_counted(run, options_for({1, 32}, true), counted)) {
            return 1;
        }
        for (size_t i = 0; i < counted.size(); i++) {
            const simt_launch &l = counted[i];
            std::string where = run.kernel.substr(run.kernel.rfind('/') + 1) + ", launch " +
                                launch_text(run.launches[i]);
            expect_equal(t, where + ": instructions, 1 lane", simt_at(l, 1).warp_instructions,
                         static_cast<unsigned long long>(l.oclgrind_instructions));
            expect_equal(t, where + ": warps, 1 lane", simt_at(l, 1).warps, warps_of(l, 1));
            expect_equal(t, where + ": warps, 32 lanes", simt_at(l, 32).warps, warps_of(l, 32));
        }
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case profile
// ---------------------------------------------------------------------------

// SIMT_MODEL_PROFILE: per launch, the warp instructions of the first width
// by source line must add up to that launch's count, and name lines of the
// kernel's text (Oclgrind builds with line information).
int profile_case(const kernel_files &k)
{
    char path[] = "/tmp/simt_profile_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        printf("FAILED: no temporary file for the profile\n");
        return 1;
    }
    close(fd);
    setenv("SIMT_MODEL_PROFILE", path, 1);
    child_run run{k.library, {}, {}};
    add_scene(run, 64, 32);
    add_launch(run, {32, 32, 16, 16, 0, {0, 0, 0, 0}});
    add_launch(run, {32, 32, 8, 4, 1, {8, 16, 16, 8}});
    std::vector<simt_launch> counted;
    bool ran = run_counted(run, options_for({32, 1}, false), counted);
    unsetenv("SIMT_MODEL_PROFILE");
    std::string text;
    bool read = read_text_file(path, text);
    unlink(path);
    if (!ran || !read) {
        printf("FAILED: %s\n", ran ? "the profile was not written" : "the run failed");
        return 1;
    }
    // Sections: "profile N kernel W=32", then "COUNT function:line<line...".
    std::vector<unsigned long long> totals;
    std::vector<int> source_lines;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("profile ", 0) == 0) {
            totals.push_back(0);
            source_lines.push_back(0);
            continue;
        }
        unsigned long long count = 0;
        char where[512] = {};
        if (totals.empty() || sscanf(line.c_str(), "%llu %511s", &count, where) != 2) {
            printf("FAILED: profile line not understood: \"%s\"\n", line.c_str());
            return 1;
        }
        totals.back() += count;
        const char *colon = strchr(where, ':');
        if (colon != nullptr && atoi(colon + 1) > 0) source_lines.back()++;
    }
    check_table t;
    expect_equal(t, "profile sections, one per launch", totals.size(), counted.size());
    for (size_t i = 0; i < counted.size() && i < totals.size(); i++) {
        std::string where = "launch " + launch_text(run.launches[i]);
        expect_equal(t, where + ": profile total, 32 lanes", totals[i],
                     simt_at(counted[i], 32).warp_instructions);
        bool named = source_lines[i] > 10;
        expect_true(t, named, where + ": source lines named", "%d lines", source_lines[i]);
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case lockstep
// ---------------------------------------------------------------------------

enum lockstep_case {
    case_branch,
    case_loop,
    case_nested,
    case_call,
    case_barrier,
    case_memory,
    case_vector
};

// What a warp runs: the parameter of one lane that takes every path any of
// the lanes takes (lockstep_cases.cl).
int combined(lockstep_case c, const std::vector<int> &ts)
{
    int result = 0;
    for (int t : ts) {
        if (c == case_loop || c == case_barrier || c == case_vector) {
            result = std::max(result, t);
        } else if (c == case_nested) {
            int merged = 0;
            for (int k = 0; k < 3; k++) {
                merged |= std::max((result >> (2 * k)) & 3, (t >> (2 * k)) & 3) << (2 * k);
            }
            result = merged;
        } else {
            result |= t;
        }
    }
    return result;
}

struct lockstep_shape {
    int width, height, local_x, local_y;
};

// The lanes of each warp of `width`, by global linear id, in a launch of
// the shape: consecutive local linear ids of each group.
std::vector<std::vector<int>> warps_in(const lockstep_shape &s, unsigned width)
{
    std::vector<std::vector<int>> warps;
    for (int gy = 0; gy < s.height; gy += s.local_y) {
        for (int gx = 0; gx < s.width; gx += s.local_x) {
            int lanes = s.local_x * s.local_y;
            for (int first = 0; first < lanes; first += static_cast<int>(width)) {
                warps.emplace_back();
                for (int l = first; l < std::min(lanes, first + static_cast<int>(width)); l++) {
                    int x = gx + l % s.local_x, y = gy + l / s.local_x;
                    warps.back().push_back(y * s.width + x);
                }
            }
        }
    }
    return warps;
}

// Distinct 128-byte segments a warp's lanes touch at these byte offsets.
uint64_t segments(const std::vector<uint64_t> &offsets)
{
    std::set<uint64_t> distinct;
    for (uint64_t o : offsets) distinct.insert(o >> 7);
    return distinct.size();
}

// Global transactions of one warp: the parameter load (4 bytes a lane at
// the global id), for the memory case a load 32 bytes apart by local id and
// one of element 0, and the frame store (4 bytes at the global id).
void warp_transactions(lockstep_case c, const lockstep_shape &s, const std::vector<int> &ids,
                       uint64_t &loads, uint64_t &stores)
{
    std::vector<uint64_t> by_id, strided;
    for (int id : ids) {
        by_id.push_back(4ull * static_cast<uint64_t>(id));
        int x = id % s.width, y = id / s.width;
        int lane = (y % s.local_y) * s.local_x + x % s.local_x;
        strided.push_back(32ull * static_cast<uint64_t>(lane));
    }
    loads += segments(by_id);
    stores += segments(by_id);
    if (c == case_memory) {
        loads += segments(strided) + 1;
    }
}

struct lockstep_row {
    const char *name;
    lockstep_case which;
    std::function<int(int)> parameter; // by global linear id
};

int lockstep_case_main(const kernel_files &k)
{
    const unsigned widths[] = {32, 64};
    const lockstep_shape shapes[] = {{64, 1, 64, 1}, {96, 1, 48, 1}, {16, 8, 8, 8}};
    const lockstep_row rows[] = {
        {"branch taken by half the lanes of warp 0", case_branch,
         [](int i) { return i < 16 ? 1 : 0; }},
        {"branch taken by every other lane", case_branch, [](int i) { return i % 2; }},
        {"loop of 0..10 iterations by lane", case_loop, [](int i) { return (i * 7) % 11; }},
        {"inner loop trips varying by lane and outer iteration", case_nested,
         [](int i) { return (i * 37 + 11) % 64; }},
        {"calls in divergent branches of a loop", case_call, [](int i) { return (i * 5 + 3) % 16; }},
        {"barriers in a loop of 3", case_barrier, [](int) { return 3; }},
        {"consecutive, strided and uniform loads", case_memory, [](int) { return 0; }},
        {"four-wide arithmetic in a loop of 0..6 iterations", case_vector,
         [](int i) { return (i * 3) % 7; }},
    };
    check_table t;
    for (const lockstep_shape &s : shapes) {
        const int lanes = s.width * s.height;
        for (const lockstep_row &row : rows) {
            std::vector<int> ts(static_cast<size_t>(lanes));
            for (int i = 0; i < lanes; i++) ts[static_cast<size_t>(i)] = row.parameter(i);
            // The parameters whose one-lane cost the warps need: every lane's
            // and every warp's combination.
            std::set<int> needed(ts.begin(), ts.end());
            for (unsigned w : widths) {
                for (const std::vector<int> &warp : warps_in(s, w)) {
                    std::vector<int> warp_ts;
                    for (int id : warp) warp_ts.push_back(ts[static_cast<size_t>(id)]);
                    needed.insert(combined(row.which, warp_ts));
                }
            }
            // The memory case reads 8 floats a lane apart by local id.
            const size_t buffer = std::max<size_t>(static_cast<size_t>(lanes),
                                                   8 * static_cast<size_t>(s.local_x * s.local_y));
            child_run run{k.lockstep, {"--no-check"}, {}};
            const launch_spec launch = {s.width, s.height, s.local_x, s.local_y,
                                        static_cast<int>(row.which), {0, 0, 0, 0}};
            std::vector<int> uniform_values(needed.begin(), needed.end());
            for (int v : uniform_values) {
                add_values(run, std::vector<float>(buffer, static_cast<float>(v)));
                add_launch(run, launch);
            }
            std::vector<float> mixed_values(ts.begin(), ts.end());
            mixed_values.resize(buffer, 0.0f);
            add_values(run, mixed_values);
            add_launch(run, launch);
            std::vector<simt_launch> counted;
            if (!run_counted(run, options_for({1, 32, 64}, false), counted)) {
                return 1;
            }
            // One lane's cost at each parameter, from the launch where every
            // lane has it; there a warp must issue exactly what one lane does.
            std::map<int, uint64_t> cost, scalar_cost;
            std::string shape = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                " in groups of " + std::to_string(s.local_x) + "x" +
                                std::to_string(s.local_y);
            for (size_t u = 0; u < uniform_values.size(); u++) {
                const simt_launch &l = counted[u];
                uint64_t per_lane = l.lane_instructions / static_cast<uint64_t>(lanes);
                uint64_t scalar_per_lane = l.lane_scalar_instructions / static_cast<uint64_t>(lanes);
                cost[uniform_values[u]] = per_lane;
                scalar_cost[uniform_values[u]] = scalar_per_lane;
                std::string where = std::string(row.name) + ", " + shape + ", all lanes t=" +
                                    std::to_string(uniform_values[u]);
                expect_equal(t, where + ", 32 lanes", simt_at(l, 32).warp_instructions,
                             per_lane * warps_of(l, 32));
                expect_equal(t, where + ", 32 lanes, scalarized",
                             simt_at(l, 32).scalar_warp_instructions,
                             scalar_per_lane * warps_of(l, 32));
            }
            const simt_launch &mixed = counted.back();
            uint64_t one_lane = 0, scalar_one_lane = 0;
            for (int v : ts) {
                one_lane += cost[v];
                scalar_one_lane += scalar_cost[v];
            }
            std::string where = std::string(row.name) + ", " + shape;
            expect_equal(t, where + ": instructions, 1 lane", simt_at(mixed, 1).warp_instructions,
                         one_lane);
            expect_equal(t, where + ": instructions, 1 lane, scalarized",
                         simt_at(mixed, 1).scalar_warp_instructions, scalar_one_lane);
            if (row.which == case_vector) {
                // The loop's multiply and add are four-wide: scalarized, an
                // iteration costs at least 2 x 3 more than it does plain.
                uint64_t plain_step = cost[2] - cost[1];
                uint64_t scalar_step = scalar_cost[2] - scalar_cost[1];
                bool ok = scalar_step >= plain_step + 6;
                expect_true(t, ok, where + ": one iteration, plain and scalarized",
                            "plain %llu, scalarized %llu",
                            static_cast<unsigned long long>(plain_step),
                            static_cast<unsigned long long>(scalar_step));
            }
            for (unsigned w : widths) {
                uint64_t issued = 0, scalar_issued = 0, barriers = 0, loads = 0, stores = 0;
                for (const std::vector<int> &warp : warps_in(s, w)) {
                    std::vector<int> warp_ts;
                    for (int id : warp) warp_ts.push_back(ts[static_cast<size_t>(id)]);
                    int c = combined(row.which, warp_ts);
                    issued += cost[c];
                    scalar_issued += scalar_cost[c];
                    barriers += row.which == case_barrier ? 2 * static_cast<uint64_t>(c) : 0;
                    warp_transactions(row.which, s, warp, loads, stores);
                }
                std::string at = where + ", " + std::to_string(w) + " lanes: ";
                simt_counts counts = simt_at(mixed, w);
                expect_equal(t, at + "warp instructions", counts.warp_instructions, issued);
                expect_equal(t, at + "warp instructions, scalarized",
                             counts.scalar_warp_instructions, scalar_issued);
                expect_equal(t, at + "barriers", counts.barriers, barriers);
                expect_equal(t, at + "global load transactions", counts.global_load_transactions,
                             loads);
                expect_equal(t, at + "global store transactions",
                             counts.global_store_transactions, stores);
            }
            uint64_t local_bytes =
                row.which == case_barrier ? 4ull * lanes * static_cast<uint64_t>(ts[0]) : 0;
            expect_equal(t, where + ": local bytes loaded", mixed.local_bytes_loaded, local_bytes);
            expect_equal(t, where + ": local bytes stored", mixed.local_bytes_stored, local_bytes);
        }
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case stage_walk
// ---------------------------------------------------------------------------

int stage_walk_case(const kernel_files &k)
{
    const int size = 32;
    const int polygons = 250;
    // Warp shapes the stage walk tiles the frame with, and the work-groups
    // whose warps of 32 or 64 consecutive local ids have those shapes.
    struct shape_row {
        int width, height;
        launch_spec launch;
    };
    const shape_row shapes[] = {{8, 4, {size, size, 8, 4, 0, {0, 0, 0, 0}}},
                                {32, 1, {size, size, 32, 1, 0, {0, 0, 0, 0}}},
                                {8, 8, {size, size, 8, 8, 0, {0, 0, 0, 0}}}};
    std::vector<float> scene = whole_number_polygons(scene_seed, polygons, size);
    stage_table table;
    std::string error;
    if (!walk_stages(scene, polygons, size, size, table, error)) {
        printf("FAILED: %s\n", error.c_str());
        return 1;
    }
    check_table t;
    const walked_kernel kernels[] = {walked_straightforward, walked_library};
    for (walked_kernel kernel : kernels) {
        if (!check_calibration(kernel, error)) {
            printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        child_run run{kernel == walked_straightforward ? k.straightforward : k.library, {}, {}};
        for (int which = 0; which < calibration_count; which++) {
            add_values(run, calibration_polygons(which, kernel));
            add_launch(run, {calibration_width, calibration_height, 8, 4, 0, {0, 0, 0, 0}});
        }
        add_scene(run, polygons, size);
        for (const shape_row &s : shapes) add_launch(run, s.launch);
        std::vector<simt_launch> counted;
        if (!run_counted(run, options_for({1, 32, 64}, false), counted)) {
            return 1;
        }
        double calibration[calibration_count];
        for (int which = 0; which < calibration_count; which++) {
            calibration[which] = static_cast<double>(simt_at(counted[which], 1).warp_instructions);
        }
        stage_costs costs = costs_from(calibration);
        const char *name = kernel == walked_straightforward ? "straightforward" : "library";
        for (size_t i = 0; i < 3; i++) {
            const shape_row &s = shapes[i];
            unsigned width = static_cast<unsigned>(s.width * s.height);
            double model =
                static_cast<double>(simt_at(counted[calibration_count + i], width).warp_instructions);
            double walked = walked_warp_instructions(table, s.width, s.height, kernel, costs);
            double off = (model - walked) / walked;
            bool ok = std::fabs(off) <= 0.15;
            printf("  %-4s %-16s warps of %2dx%d: model %.6g, stage walk %.6g (%+.2f%%)\n",
                   ok ? "ok" : "FAIL", name, s.width, s.height, model, walked, 100.0 * off);
            (ok ? t.passed : t.failed)++;
        }
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case sample_exact
// ---------------------------------------------------------------------------

// The 16x16 tile of the CPU kernel's group: groups in row-major order draw
// the tiles in row-major order, from the launch's global offset on.
std::pair<size_t, size_t> cpu_tile(const simt_launch &l, const simt_group &g)
{
    size_t groups_across = (l.global[0] + l.local[0] - 1) / l.local[0];
    size_t group = g.id[1] * groups_across + g.id[0];
    size_t tiles_across = l.global[0] / 16;
    return {l.offset[0] / 16 + group % tiles_across, l.offset[1] / 16 + group / tiles_across};
}

int sample_exact_case(const kernel_files &k)
{
    const int size = 96; // like 800: a multiple of 32, not of 64
    check_table t;
    for (const launch_spec &group : {launch_spec{size, size, 16, 16, 0, {0, 0, 0, 0}},
                                     launch_spec{size, size, 32, 8, 0, {0, 0, 0, 0}}}) {
        child_run run{k.cpu, {}, {}};
        add_scene(run, 300, size);
        add_launch(run, group);
        launch_spec block = group;
        block.region[0] = block.region[1] = 32;
        block.region[2] = block.region[3] = 32;
        add_launch(run, block);
        std::vector<simt_launch> counted;
        if (!run_counted(run, options_for({32, 64}, false), counted)) {
            return 1;
        }
        std::map<std::pair<size_t, size_t>, const simt_group *> whole;
        for (const simt_group &g : counted[0].groups) whole[cpu_tile(counted[0], g)] = &g;
        for (const simt_group &g : counted[1].groups) {
            std::pair<size_t, size_t> tile = cpu_tile(counted[1], g);
            std::string where = "groups of " + std::to_string(group.local_x) + "x" +
                                std::to_string(group.local_y) + ", tile " +
                                std::to_string(tile.first) + "," + std::to_string(tile.second);
            auto found = whole.find(tile);
            if (found == whole.end()) {
                printf("  FAIL %s: no group of the whole frame draws it\n", where.c_str());
                t.failed++;
                continue;
            }
            for (unsigned w : {32u, 64u}) {
                expect_equal(t, where + ", " + std::to_string(w) + " lanes, in the block",
                             g.warp_instructions.at(w), found->second->warp_instructions.at(w));
            }
        }
        if (counted[1].groups.size() != 4) {
            printf("  FAIL the block launch ran %zu groups, not 4\n", counted[1].groups.size());
            t.failed++;
        }
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case memory
// ---------------------------------------------------------------------------

// What one case of memory_cases.cl costs, at 32 lanes, in a launch of 128
// work-items in two groups of 64: four warps, each group's lanes 0..63
// reading the same addresses, every warp storing its 32 pixels (128 bytes,
// four sectors) at the end.
struct memory_row {
    const char *name;
    int which;
    uint64_t load_transactions;
    uint64_t l1_wavefronts; // loads and stores
    uint64_t bank_cycles;
    uint64_t group_load_sectors;  // summed over the two groups
    uint64_t launch_load_sectors; // distinct in the launch
};

const memory_row memory_rows[] = {
    // 32 lanes x 4 bytes: one segment, four sectors, one wavefront a warp;
    // each group loads 256 bytes, the same for both.
    {"coalesced load", 0, 4, 4 + 4, 0, 2 * 8, 8},
    // Lanes 36 bytes apart: a warp spans 32 x 36 = 1,152 bytes, nine
    // segments, and every lane its own sector: 32 sectors, eight wavefronts.
    {"load 36 bytes apart", 1, 4 * 9, 4 * 8 + 4, 0, 2 * 64, 64},
    // Words 2 * lane: a warp's 32 words fall in the 16 even banks, two
    // each: two cycles for the store and two for the load.
    {"two-way bank conflict", 2, 0, 4, 4 * (2 + 2), 0, 0},
    // Words 9 * lane: 9 and 32 share no factor, so a warp's words fall in
    // 32 different banks: one cycle each way.
    {"local words 36 bytes apart", 3, 0, 4, 4 * (1 + 1), 0, 0},
    // Lane 0 of each group stores one word (one cycle in its warp); every
    // warp reads it in one cycle.
    {"one local word read by every lane", 4, 0, 4, 2 + 4, 0, 0},
    // The store as above; every lane's atomic on one word in turn: 32
    // cycles a warp.
    {"atomic on one local word by every lane", 5, 0, 4, 2 + 4 * 32, 0, 0},
};

// Groups of an RTX 3060's SM at once (compute capability 8.6: 16 groups,
// 48 warps and 100 KB of local memory per SM, 1 KB kept per group), as
// NVIDIA's occupancy rules give them.
struct occupancy_row {
    double group_size;
    double local_bytes;
    int groups;
    const char *limit;
};

const occupancy_row occupancy_rows[] = {
    {64, 0, 16, "groups per SM"},          // 2 warps: 24 would fit
    {256, 0, 6, "warps per SM"},           // 8 warps: 48 / 8
    {64, 15120, 6, "local memory"},        // 102,400 / 16,144 = 6.3
    {256, 49952, 2, "local memory"},       // 102,400 / 50,976 = 2.01
    {1024, 0, 1, "warps per SM"},          // 32 warps
};

// Groups an SM holds with the registers each work-item takes: per
// scheduler, its register file over each warp's registers rounded up to
// the granule (NVIDIA: 512 a lane, granules of 8, 12 warps at most; AMD
// RDNA2: 1,024 a lane, granules of 16, 16 waves at most), four schedulers
// an SM or WGP.
struct register_row {
    const gpu_figures *gpu;
    double group_size;
    double local_bytes;
    double registers;
    int groups;
    const char *limit;
};

const register_row register_rows[] = {
    {&rtx_3060, 256, 15644, 77, 3, "registers"},   // 80: 6 warps x 4 / 8
    {&rtx_3060, 256, 15644, 94, 2, "registers"},   // 96: 5 x 4 / 8
    {&rtx_3060, 256, 0, 32, 6, "warps per SM"},    // 32: 16, capped at 12
    {&rtx_3060, 64, 0, 255, 4, "registers"},       // 256: 2 x 4 / 2
    {&rx_6600, 256, 15644, 94, 5, "registers"},    // 96: 10 x 4 / 8
    {&rx_6600, 256, 15644, 40, 8, "warps per SM"}, // 48: 21, capped at 16; 64 / 8
    {&rx_6600, 64, 40000, 0, 3, "local memory"},   // 131,072 / 40,000
    {&rx_6600, 64, 0, 200, 8, "registers"},        // 208: 4 x 4 / 2
};

bool close_to(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::fabs(b);
}

// The barrier intervals' terms of a made-up launch on the RTX 3060 at 3
// groups an SM: each count chosen to make its term a round time.
void interval_terms(check_table &t)
{
    const double sm_clocks = 28 * 1.777e9;
    launch_work work;
    work.group_size = 256;
    work.local_bytes_per_group = 15644;
    work.registers = 77;
    work.issue_clocks = 4 * sm_clocks * 1e-3;            // issue: 1 ms
    work.busiest_warp_clocks = 3 * sm_clocks * 2e-3;     // idle warps: 2 ms
    work.warp_barriers = 8 * 1000.0;                     // 1,000 group barriers
    work.latency_path = 3 * sm_clocks * 3e-3 - 1000 * 29; // latency: 3 ms with their waits
    roofline r = roofline_of(work, rtx_3060);
    const struct {
        roofline_term term;
        double seconds;
    } expected[] = {{term_issue, 1e-3},
                    {term_idle_warps, 2e-3},
                    {term_latency, 3e-3},
                    // A warp waits 1 - 2/3 of its time; 6 warps a scheduler
                    // (3 groups of 8 over 4) all wait at once (1/3)^6 of it.
                    {term_issue_latency, 1e-3 / (1 - 1.0 / 729)}};
    for (const auto &e : expected) {
        bool ok = close_to(r.seconds[e.term], e.seconds);
        expect_true(t, ok, std::string("made-up launch: ") + roofline_term_name(e.term),
                    "%.9g s, expected %.9g", r.seconds[e.term], e.seconds);
    }
    bool bound = r.bound == term_latency && close_to(r.time, 3e-3);
    expect_true(t, bound, "made-up launch: bound by latency", "%s", roofline_term_name(r.bound));
}

// The issue and latency term, issue / (1 - s^W) at most issue + latency,
// on made-up launches whose counts make s and W round: each row's groups,
// local memory and registers fix the occupancy, its counts the terms.
struct issue_latency_row {
    const char *name;
    const gpu_figures *gpu;
    double group_size;
    double local_bytes;
    double registers;
    double issue_ms;
    double busiest_ms; // the idle warps' term
    double latency_ms;
    double expected_ms;
};

const issue_latency_row issue_latency_rows[] = {
    // 1 group of 4 warps (60,000 bytes: one fits), one warp a scheduler:
    // it waits 1 - 1/4 of its time, so issue takes its latency path.
    {"one warp a scheduler", &rtx_3060, 128, 60000, 0, 1, 1, 4, 4},
    // 2 groups of 8 warps (120 registers) are 4 a scheduler; each waits
    // half its time, all 4 at once 1/16 of it.
    {"four warps a scheduler, waiting half the time", &rtx_3060, 256, 9880, 120, 1, 1, 2,
     16.0 / 15},
    // A warp that never waits: issue alone.
    {"no waits", &rtx_3060, 256, 9880, 120, 1, 1, 1, 1},
    // RDNA2, 4 groups of 8 waves (126 VGPRs: 8 waves a SIMD) are 8 a
    // SIMD, waiting 3/4 of the time: (3/4)^8 of issue's clocks.
    {"RX 6600, eight waves a SIMD", &rx_6600, 256, 9880, 126, 1, 0.5, 2,
     1 / (1 - 0.1001129150390625)},
};

void issue_latency_terms(check_table &t)
{
    for (const issue_latency_row &row : issue_latency_rows) {
        const gpu_figures &gpu = *row.gpu;
        launch_work work;
        work.group_size = row.group_size;
        work.local_bytes_per_group = row.local_bytes;
        work.registers = row.registers;
        roofline occupancy = roofline_of(work, gpu);
        double sm_clocks = gpu.sms * gpu.clock_hz;
        work.issue_clocks = gpu.schedulers_per_sm * sm_clocks * row.issue_ms * 1e-3;
        work.busiest_warp_clocks = occupancy.groups_per_sm * sm_clocks * row.busiest_ms * 1e-3;
        work.latency_path = occupancy.groups_per_sm * sm_clocks * row.latency_ms * 1e-3;
        roofline r = roofline_of(work, gpu);
        bool ok = close_to(r.seconds[term_issue_latency], row.expected_ms * 1e-3);
        expect_true(t, ok, std::string("issue and latency, ") + row.name, "%.9g ms, expected %.9g",
                    1e3 * r.seconds[term_issue_latency], row.expected_ms);
    }
    // Where waiting would cost more than the two terms added, they are
    // added: nothing is hidden.
    double capped = issue_with_latency(1e-3, 0.5e-3, 0.999, 1);
    bool ok = close_to(capped, 1.5e-3);
    expect_true(t, ok, "issue and latency, at most the two added", "%.9g s, expected %.9g", capped,
                1.5e-3);
}

int memory_case(const kernel_files &k)
{
    check_table t;
    child_run run{k.memory, {"--no-check"}, {}};
    // 64 records: float 9 * 63 is the last the 36-byte case reads.
    std::vector<float> values(64 * 9);
    for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<float>(i);
    add_values(run, values);
    for (const memory_row &row : memory_rows) {
        add_launch(run, {128, 1, 64, 1, row.which, {0, 0, 0, 0}});
    }
    std::vector<simt_launch> counted;
    if (!run_counted(run, options_for({32}, false), counted)) {
        return 1;
    }
    for (size_t i = 0; i < counted.size(); i++) {
        const memory_row &row = memory_rows[i];
        const simt_launch &l = counted[i];
        simt_counts c = simt_at(l, 32);
        std::string where = std::string(row.name) + ": ";
        expect_equal(t, where + "global load transactions", c.global_load_transactions,
                     row.load_transactions);
        expect_equal(t, where + "global store transactions", c.global_store_transactions, 4);
        expect_equal(t, where + "L1 wavefronts", c.l1_wavefronts, row.l1_wavefronts);
        expect_equal(t, where + "local bank cycles", c.local_bank_cycles, row.bank_cycles);
        expect_equal(t, where + "sectors the groups load", l.group_load_sectors,
                     row.group_load_sectors);
        expect_equal(t, where + "sectors the launch loads", l.launch_load_sectors,
                     row.launch_load_sectors);
        expect_equal(t, where + "sectors the groups store", l.group_store_sectors, 16);
        expect_equal(t, where + "sectors the launch stores", l.launch_store_sectors, 16);
        expect_equal(t, where + "local memory per group", l.local_memory_per_group, 576 * 4);
    }
    for (const occupancy_row &row : occupancy_rows) {
        launch_work work;
        work.group_size = row.group_size;
        work.local_bytes_per_group = row.local_bytes;
        roofline r = roofline_of(work, rtx_3060);
        std::string where = "occupancy, groups of " + std::to_string(static_cast<int>(row.group_size)) +
                            " with " + std::to_string(static_cast<int>(row.local_bytes)) +
                            " bytes of local memory";
        expect_equal(t, where + ": groups per SM", r.groups_per_sm, row.groups);
        bool same_limit = std::string(r.occupancy_limit) == row.limit;
        expect_true(t, same_limit, where + ": limited by", "%s", r.occupancy_limit);
    }
    for (const register_row &row : register_rows) {
        launch_work work;
        work.group_size = row.group_size;
        work.local_bytes_per_group = row.local_bytes;
        work.registers = row.registers;
        roofline r = roofline_of(work, *row.gpu);
        std::string where = std::string(row.gpu->name) + ", " +
                            std::to_string(static_cast<int>(row.group_size)) + " work-items, " +
                            std::to_string(static_cast<int>(row.local_bytes)) + " bytes, " +
                            std::to_string(static_cast<int>(row.registers)) + " registers";
        expect_equal(t, where + ": groups per SM", r.groups_per_sm, row.groups);
        bool same_limit = std::string(r.occupancy_limit) == row.limit;
        expect_true(t, same_limit, where + ": limited by", "%s", r.occupancy_limit);
    }
    interval_terms(t);
    issue_latency_terms(t);
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case isa
// ---------------------------------------------------------------------------

// The cases of isa_cases.cl.
enum isa_fixture {
    fixture_fdiv, fixture_fmul, fixture_sdiv, fixture_smul, fixture_udiv_const,
    fixture_umul_const, fixture_srem_pow2, fixture_smul_pow2, fixture_fdiv2, fixture_fmul2,
    fixture_idle_one, fixture_idle_split, fixture_idle_both, fixture_chain16, fixture_chain0,
    fixture_minmax, fixture_fadd4, fixture_square6, fixture_convert4
};

// A loop of one class of instruction: what each iteration issues by class
// (the body; the loop's header compares its counter and branches, its
// latch adds to the counter and branches back) and the clocks a scheduler
// needs for it on each GPU, by hand from the vendors' rates (gpu_isa.h): on
// sm_86 a compare, minimum, maximum or integer addition 2 clocks of the alu
// pipe, an integer multiplication 2 of fmaheavy, a conversion 8 of xu, an
// FP32 addition 1; on RDNA2 all 1 clock of the VALU but a multiplication
// 4; at least one clock an instruction either way.
struct pipe_row {
    const char *name;
    int which;
    uint64_t per_iteration[class_count];
    uint64_t clocks[isa_count];
};

const pipe_row pipe_rows[] = {
    // 4 minima and maxima, the counter's compare: 6 on sm_86's alu pipe,
    // 12 clocks; 8 instructions on RDNA2.
    {"four minima and maxima", fixture_minmax, {0, 5, 1, 0, 0, 0, 0, 0, 2}, {12, 8}},
    // 4 FP32 additions issue one a clock on both.
    {"four float additions", fixture_fadd4, {4, 1, 1, 0, 0, 0, 0, 0, 2}, {8, 8}},
    // 6 multiplications: 12 clocks of fmaheavy; 24 + 2 of the VALU.
    {"six integer multiplications", fixture_square6, {0, 1, 1, 6, 0, 0, 0, 0, 2}, {12, 26}},
    // 4 conversions: 32 clocks of xu; 10 instructions on RDNA2.
    {"two float-integer round trips", fixture_convert4, {0, 1, 3, 0, 4, 0, 0, 0, 2}, {32, 10}},
};

// A division and its twin, which multiplies instead: per iteration the
// two differ, on a GPU, by the sequence's length less one per element.
struct weighty_row {
    const char *name;
    int division;
    int twin;
    weighty_op op;
    unsigned elements;
};

const weighty_row weighty_rows[] = {
    {"float division", fixture_fdiv, fixture_fmul, op_fdiv, 1},
    {"signed division by a variable", fixture_sdiv, fixture_smul, op_sdiv, 1},
    {"unsigned division by 9", fixture_udiv_const, fixture_umul_const, op_udiv_const, 1},
    {"signed remainder by 32", fixture_srem_pow2, fixture_smul_pow2, op_srem_pow2, 1},
    {"two-wide float division", fixture_fdiv2, fixture_fmul2, op_fdiv, 2},
};

// Machine instructions less scalarized LLVM instructions: what a launch's
// sequences (and register names, loads of vectors) add on the GPU.
long long sequence_excess(const simt_launch &l, unsigned width, int isa)
{
    simt_counts c = simt_at(l, width);
    return static_cast<long long>(c.isa_warp_instructions[isa]) -
           static_cast<long long>(c.scalar_warp_instructions);
}

long long signed_count(uint64_t value)
{
    return static_cast<long long>(value);
}

void expect_signed(check_table &t, const std::string &where, long long model, long long expected)
{
    bool ok = model == expected;
    expect_true(t, ok, where, "model %lld, expected %lld", model, expected);
}

int isa_case(const kernel_files &k)
{
    // One group of 64 work-items: two warps of 32, one of 64.
    const int lanes = 64;
    const int trips = 5;
    const launch_spec group = {lanes, 1, lanes, 1, 0, {0, 0, 0, 0}};
    child_run run{k.isa, {"--no-check"}, {}};
    auto add = [&](int which, int t) {
        add_values(run, std::vector<float>(lanes, static_cast<float>(t)));
        launch_spec l = group;
        l.view = which;
        add_launch(run, l);
    };
    for (const weighty_row &row : weighty_rows) {
        add(row.division, trips);
        add(row.twin, trips);
    }
    const int idle_cases[] = {fixture_idle_one, fixture_idle_split, fixture_idle_both};
    for (int which : idle_cases) {
        add(which, 0);
        add(which, trips);
    }
    add(fixture_chain16, 1);
    add(fixture_chain0, 1);
    // Long enough loops that each one's pipe binds its warp's interval.
    const int short_loop = 64, long_loop = 128;
    for (const pipe_row &row : pipe_rows) {
        add(row.which, short_loop);
        add(row.which, long_loop);
    }
    std::vector<simt_launch> counted;
    if (!run_counted(run, options_for({32, 64}, false), counted)) {
        return 1;
    }
    check_table t;
    size_t at = 0;
    for (const weighty_row &row : weighty_rows) {
        const simt_launch &division = counted[at++];
        const simt_launch &twin = counted[at++];
        for (int i = 0; i < isa_count; i++) {
            const gpu_isa &isa = gpu_isas[i];
            // Two warps of 32, each running `trips` iterations.
            long long expected =
                2ll * trips * row.elements * (sequence_length(isa, row.op) - 1);
            expect_signed(t, std::string(row.name) + ", " + isa.name + ": machine instructions over "
                                 "the twin's, 32 lanes",
                          sequence_excess(division, 32, i) - sequence_excess(twin, 32, i),
                          expected);
        }
    }
    const char *idle_names[] = {"warp 0 alone, then a barrier", "warp 0, a barrier, warp 1",
                                "both warps, then a barrier"};
    for (int c = 0; c < 3; c++) {
        const simt_launch &none = counted[at++];
        const simt_launch &some = counted[at++];
        for (int i = 0; i < isa_count; i++) {
            std::string where = std::string(idle_names[c]) + ", " + gpu_isas[i].name + ": ";
            simt_counts a = simt_at(none, 32), b = simt_at(some, 32);
            long long issued = signed_count(b.isa_warp_instructions[i]) -
                               signed_count(a.isa_warp_instructions[i]);
            long long busiest = signed_count(b.busiest_warp_path[i]) -
                                signed_count(a.busiest_warp_path[i]);
            // One warp runs the loop in each interval, or both do: the
            // path grows by one warp's iterations in each interval.
            expect_signed(t, where + "busiest-warp path's growth, 32 lanes",
                          c == 2 ? 2 * busiest : busiest, issued);
            if (c == 2) {
                expect_equal(t, where + "busiest-warp path of two alike warps, 32 lanes",
                             2 * b.busiest_warp_path[i], b.isa_warp_instructions[i]);
            }
            // A warp of 64 is the whole group: its path is all it issues.
            for (const simt_launch *l : {&none, &some}) {
                simt_counts w = simt_at(*l, 64);
                expect_equal(t, where + "busiest-warp path of one warp, 64 lanes",
                             w.busiest_warp_path[i], w.isa_warp_instructions[i]);
            }
            bool longer = b.latency_path[i] >= b.busiest_warp_path[i];
            expect_true(t, longer, where + "latency path at least the busiest-warp path",
                        "latency %llu, busiest %llu",
                        static_cast<unsigned long long>(b.latency_path[i]),
                        static_cast<unsigned long long>(b.busiest_warp_path[i]));
        }
    }
    const simt_launch &chain = counted[at++];
    const simt_launch &no_chain = counted[at++];
    for (int i = 0; i < isa_count; i++) {
        const gpu_isa &isa = gpu_isas[i];
        // Each division starts once the one before is ready, its sequence's
        // critical path after it started (on sm_86 36 clocks, on RDNA2 55);
        // the store waits for the last. One group.
        for (unsigned width : {32u, 64u}) {
            expect_signed(t, std::string("16 dependent divisions, ") + isa.name +
                                 ": latency path's growth, " + std::to_string(width) + " lanes",
                          signed_count(simt_at(chain, width).latency_path[i]) -
                              signed_count(simt_at(no_chain, width).latency_path[i]),
                          16ll * sequence_latency(isa, op_fdiv));
        }
    }
    // The loops' growth from the short to the long: two warps of 32, each
    // running the extra iterations in one interval.
    const long long extra = 2ll * (long_loop - short_loop);
    for (const pipe_row &row : pipe_rows) {
        simt_counts a = simt_at(counted[at], 32), b = simt_at(counted[at + 1], 32);
        at += 2;
        for (int i = 0; i < isa_count; i++) {
            std::string where = std::string(row.name) + ", " + gpu_isas[i].name + ": ";
            for (int c = 0; c < class_count; c++) {
                expect_signed(t, where + instruction_class_names[c] + " instructions' growth",
                              signed_count(b.class_instructions[i][c]) -
                                  signed_count(a.class_instructions[i][c]),
                              extra * static_cast<long long>(row.per_iteration[c]));
            }
            expect_signed(t, where + "issue clocks' growth",
                          signed_count(b.issue_clocks[i]) - signed_count(a.issue_clocks[i]),
                          extra * static_cast<long long>(row.clocks[i]));
            // Both warps alike: the busiest one needs half the clocks.
            expect_signed(t, where + "busiest-warp clocks' growth",
                          signed_count(b.busiest_warp_clocks[i]) -
                              signed_count(a.busiest_warp_clocks[i]),
                          extra / 2 * static_cast<long long>(row.clocks[i]));
            // A lone warp cannot issue faster than its pipes allow.
            bool slower = b.latency_path[i] - a.latency_path[i] >=
                          b.busiest_warp_clocks[i] - a.busiest_warp_clocks[i];
            expect_true(t, slower,
                        where + "latency path grows at least as the busiest warp's clocks",
                        "latency %llu, busiest %llu",
                        static_cast<unsigned long long>(b.latency_path[i] - a.latency_path[i]),
                        static_cast<unsigned long long>(b.busiest_warp_clocks[i] -
                                                        a.busiest_warp_clocks[i]));
        }
    }
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case registers
// ---------------------------------------------------------------------------

int registers_case(const kernel_files &k)
{
    std::string why;
    if (!amdgcn_compiler_available(why)) {
        printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    std::string text, error;
    if (!read_text_file(k.registers, text)) {
        printf("FAILED: cannot read %s\n", k.registers.c_str());
        return 1;
    }
    check_table t;
    // live_N keeps N loaded floats live across a barrier: at least N
    // VGPRs, and a few more for addresses and the sum.
    for (int live : {8, 40, 70, 100, 130}) {
        kernel_registers figures;
        std::string name = "live_" + std::to_string(live);
        if (!amdgcn_registers(text, name, figures, error)) {
            printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        bool within = figures.vgprs >= live && figures.vgprs <= live + 8;
        expect_true(t, within, name + ": VGPRs within N .. N + 8", "%d VGPRs", figures.vgprs);
        expect_equal(t, name + ": no scratch", figures.private_bytes, 0);
        // The roofline's waves per SIMD from the VGPRs, against LLVM's.
        expect_equal(t, name + ": waves per SIMD, as LLVM states",
                     warps_per_scheduler_by_registers(rx_6600, figures.vgprs),
                     figures.llvm_occupancy);
    }
    // The GPU kernel compiles (its figures change with its text).
    std::string gpu_text;
    kernel_registers gpu;
    if (!read_text_file(k.gpu, gpu_text) || !amdgcn_registers(gpu_text, "raster_kernel", gpu, error)) {
        printf("FAILED: the GPU kernel: %s\n", error.c_str());
        return 1;
    }
    bool some = gpu.vgprs > 0 && gpu.vgprs <= 256;
    expect_true(t, some, "GPU kernel: VGPRs counted", "%d VGPRs, %d SGPRs", gpu.vgprs, gpu.sgprs);
    expect_equal(t, "GPU kernel: waves per SIMD, as LLVM states",
                 warps_per_scheduler_by_registers(rx_6600, gpu.vgprs), gpu.llvm_occupancy);
    bool local = gpu.local_bytes > 0;
    expect_true(t, local, "GPU kernel: local memory counted", "%d bytes", gpu.local_bytes);
    return verdict(t);
}

// ---------------------------------------------------------------------------
// --case ptxas_parse, --case sm86_registers
// ---------------------------------------------------------------------------

// ptxas 13.0's -v messages for sm_86, as it wrote them: register_cases.cl's
// live_40 under --maxrregcount 40 (spilled), live_8, and the GPU kernel,
// whose stub function's stack is set to 8 bytes here so that its figures
// differ from the entry's.
const char *const ptxas_messages_fixture =
    "ptxas info    : Overriding maximum register limit 256 for 'live_40' with  40 of "
    "maxrregcount option\n"
    "ptxas info    : 0 bytes gmem\n"
    "ptxas info    : Compiling entry function 'live_40' for 'sm_86'\n"
    "ptxas info    : Function properties for live_40\n"
    "    64 bytes stack frame, 76 bytes spill stores, 104 bytes spill loads\n"
    "ptxas info    : Used 40 registers, used 1 barriers, 64 bytes cumulative stack size, 360 "
    "bytes cmem[0]\n"
    "ptxas info    : Compile time = 3.954 ms\n"
    "ptxas info    : Compiling entry function 'live_8' for 'sm_86'\n"
    "ptxas info    : Function properties for live_8\n"
    "    0 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads\n"
    "ptxas info    : Used 22 registers, used 1 barriers, 360 bytes cmem[0]\n"
    "ptxas info    : Compiling entry function 'raster_kernel' for 'sm_86'\n"
    "ptxas info    : Function properties for raster_kernel\n"
    "    0 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads\n"
    "ptxas info    : Used 120 registers, used 1 barriers, 9880 bytes smem, 384 bytes cmem[0], "
    "16 bytes cmem[2]\n"
    "ptxas info    : Compile time = 71.021 ms\n"
    "ptxas info    : Function properties for _Z17get_global_offsetj\n"
    "    8 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads\n";

struct ptxas_row {
    const char *kernel;
    bool found;
    ptxas_registers expected; // registers, spill stores, loads, stack, shared, barriers
};

const ptxas_row ptxas_rows[] = {
    {"live_40", true, {40, 76, 104, 64, 0, 1}},
    // Not live_40's figures: the entry's name is matched whole.
    {"live_8", true, {22, 0, 0, 0, 0, 1}},
    // A function's properties after the entry are not the entry's.
    {"raster_kernel", true, {120, 0, 0, 0, 9880, 1}},
    {"live_4", false, {}},
    {"_Z17get_global_offsetj", false, {}},
};

int ptxas_parse_case()
{
    check_table t;
    for (const ptxas_row &row : ptxas_rows) {
        ptxas_registers f;
        bool found = parse_ptxas_messages(ptxas_messages_fixture, row.kernel, f);
        std::string where = std::string("ptxas's messages, ") + row.kernel + ": ";
        expect_equal(t, where + "an entry", found, row.found);
        if (!row.found) continue;
        const ptxas_registers &e = row.expected;
        expect_equal(t, where + "registers", f.registers, e.registers);
        expect_equal(t, where + "spill stores", f.spill_stores, e.spill_stores);
        expect_equal(t, where + "spill loads", f.spill_loads, e.spill_loads);
        expect_equal(t, where + "stack bytes", f.stack_bytes, e.stack_bytes);
        expect_equal(t, where + "local memory", f.shared_bytes, e.shared_bytes);
        expect_equal(t, where + "barriers", f.barriers, e.barriers);
    }
    return verdict(t);
}

int sm86_registers_case(const kernel_files &k)
{
    std::string why;
    if (!sm86_compiler_available(why)) {
        printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    std::string text, error;
    if (!read_text_file(k.registers, text)) {
        printf("FAILED: cannot read %s\n", k.registers.c_str());
        return 1;
    }
    check_table t;
    // live_N keeps N loaded floats live across a barrier: at least N
    // registers, more for more, none spilled.
    int before = 0;
    for (int live : {8, 40, 70, 100, 130}) {
        ptxas_registers f;
        std::string name = "live_" + std::to_string(live);
        if (!sm86_registers(text, name, false, f, error)) {
            printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        bool within = f.registers >= live && f.registers > before && f.registers <= 255;
        expect_true(t, within, name + ": at least N registers, more than for fewer", "%d registers",
                    f.registers);
        expect_equal(t, name + ": no spills", f.spill_stores + f.spill_loads, 0);
        before = f.registers;
    }
    // The GPU kernel: its local memory is the amdgcn compile's, but for the
    // padding each compiler puts between the kernel's local variables (its
    // own alignment, at most 16 bytes for each of the kernel's few), and the
    // IEEE division's slow path holds no fewer registers than div.full.f32.
    std::string gpu_text;
    ptxas_registers full, ieee;
    if (!read_text_file(k.gpu, gpu_text) ||
        !sm86_registers(gpu_text, "raster_kernel", false, full, error) ||
        !sm86_registers(gpu_text, "raster_kernel", true, ieee, error)) {
        printf("FAILED: the GPU kernel: %s\n", error.c_str());
        return 1;
    }
    bool some = full.registers > 0 && full.registers <= 255;
    expect_true(t, some, "GPU kernel: registers counted", "%d registers, %d with div.rn.f32",
                full.registers, ieee.registers);
    bool ordered = ieee.registers >= full.registers;
    expect_true(t, ordered, "GPU kernel: div.rn.f32 holds no fewer than div.full.f32", "%d, %d",
                ieee.registers, full.registers);
    kernel_registers amd;
    if (!amdgcn_registers(gpu_text, "raster_kernel", amd, error)) {
        printf("FAILED: the GPU kernel for amdgcn: %s\n", error.c_str());
        return 1;
    }
    const int padding = 64;
    bool alike = full.shared_bytes > 0 && amd.local_bytes > 0 &&
                 std::abs(full.shared_bytes - amd.local_bytes) <= padding;
    expect_true(t, alike, "GPU kernel: local memory, as the amdgcn compile's but for padding",
                "%d bytes, %d", full.shared_bytes, amd.local_bytes);
    return verdict(t);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "--child") == 0) {
        return child_main(argc, argv);
    }
    kernel_files k;
    std::string which;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--case") which = value;
        else if (option == "--library") k.library = value;
        else if (option == "--straightforward") k.straightforward = value;
        else if (option == "--cpu") k.cpu = value;
        else if (option == "--lockstep") k.lockstep = value;
        else if (option == "--memory") k.memory = value;
        else if (option == "--isa") k.isa = value;
        else if (option == "--registers") k.registers = value;
        else if (option == "--gpu") k.gpu = value;
        else {
            fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (which == "lane_count") return lane_count_case(k);
    if (which == "lockstep") return lockstep_case_main(k);
    if (which == "stage_walk") return stage_walk_case(k);
    if (which == "sample_exact") return sample_exact_case(k);
    if (which == "profile") return profile_case(k);
    if (which == "memory") return memory_case(k);
    if (which == "isa") return isa_case(k);
    if (which == "registers") return registers_case(k);
    if (which == "ptxas_parse") return ptxas_parse_case();
    if (which == "sm86_registers") return sm86_registers_case(k);
    fprintf(stderr, "usage: simt_model_test --case "
                    "lane_count|lockstep|stage_walk|sample_exact|profile|memory|isa|registers|"
                    "ptxas_parse|sm86_registers "
                    "--library F --straightforward F --cpu F --lockstep F --memory F --isa F "
                    "--registers F --gpu F\n");
    return 2;
}
