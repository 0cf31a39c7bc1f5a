// Where the CPU kernel's time goes: the kernel built with STOP_AFTER=n for
// each step, so that the time of a step is the difference between two
// builds, and with STAGE_FIGURES, whose frame carries how many polygons each
// level of the kernel keeps, per region, sub-tile and block, and the
// processor's time-stamp cycles each level took (the truncated builds' time
// differences are no more than a guide: a later step's work moves when an
// earlier one is left out, the cycles are the levels' own). Seeded scenes
// of the library's own kind (20,000 polygons of whole numbers 1..800 at
// 800 x 800), the kernel times from the queue's profiling, the median over
// the frames, and the CPU time of the process's threads. The truncated
// builds draw no real frame; raster_bench holds the full kernel's frames to
// the baseline's.
//
// Usage: cpu_stage_bench [--frames N] [--polygons N]
//                        [--local-size WxH|layer|runtime] [--build-options TEXT]
//   --frames N      scenes timed per build (default 3)
//   --polygons N    polygons per scene (default 20000)
//   --local-size    work-group shape: layer (the default) is the one the
//                   CPU-device layer asks for (choose_work_group_shape);
//                   runtime lets the OpenCL runtime choose
//   --build-options  added to every build's options (-DLANES=8, say)
//
// Exit status: 0 when every build ran.

#include "bench_numbers.h"
#include "device_list.h"
#include "kernel_runner.h"
#include "scenes.h"

#include "cpu_raster_kernel_text.h"
#include "work_group_shape.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int frame_side = 800;

// The steps, in the order a frame runs them; STOP_AFTER=n leaves out
// every step after step n.
struct step {
    int stop_after;
    const char *name;
};

const step steps[] = {
    {0, "regions, quads and sub-tiles, no screening"},
    {1, "level 1: box test of every polygon"},
    {2, "level 1: bound, parity, floor and sort"},
    {3, "quads: the region's list screened"},
    {4, "level 2: box test and bound per sub-tile"},
    {5, "level 2: parity, floor, list and sort"},
    {6, "level 3: block tests and exact rules"},
};

// What the kernel's STAGE_FIGURES build counts, in its order, and what
// each is counted per: a region, a sub-tile or a block; the time-stamp
// counter's cycles come in sixteens and print in thousands.
enum figure_level { per_region, per_quad, per_sub_tile, per_block };

struct figure {
    const char *name;
    figure_level level;
    double scale = 1.0;
};

const double thousand_cycles = 16.0 / 1000.0;

const figure figures[] = {
    {"polygons whose box meets the region", per_region},
    {"of them, depth bound reaching the region's threshold", per_region},
    {"of them, in the region's list (parity test, floor)", per_region},
    {"regions whose list could not hold them all", per_region},
    {"quads", per_region},
    {"polygons screened (from the region's list)", per_quad},
    {"of them, box meeting the quad", per_quad},
    {"of them, depth bound reaching the quad's threshold", per_quad},
    {"of them, in the quad's list (parity test, floor)", per_quad},
    {"sub-tiles", per_region},
    {"polygons screened (from the quad's list)", per_sub_tile},
    {"of them, box meeting the sub-tile", per_sub_tile},
    {"of them, depth bound reaching the sub-tile's threshold", per_sub_tile},
    {"of them, listed (parity test, floor)", per_sub_tile},
    {"batches drawn", per_sub_tile},
    {"blocks", per_region},
    {"listed polygons tested against the block", per_block},
    {"pixel-polygon pairs given the exact rules", per_block},
    {"of them, with the crossing count (some depth wins)", per_block},
    {"pixels changed", per_block},
    {"thousands of time-stamp cycles: level 1", per_region, thousand_cycles},
    {"thousands of time-stamp cycles: the quads' screens", per_region, thousand_cycles},
    {"thousands of time-stamp cycles: the sub-tiles' screens (level 2)", per_region,
     thousand_cycles},
    {"thousands of time-stamp cycles: the sub-tiles' blocks (level 3)", per_region,
     thousand_cycles},
};
const int figure_count = sizeof figures / sizeof figures[0];
const int quads_figure = 4;
const int sub_tiles_figure = 9;
const int blocks_figure = 15;
const int first_cycles_figure = 20;

// The shape choose_work_group_shape gives the kernel on the device; false
// where it gives none.
bool layer_shape(cl_device_id device, size_t (&local_size)[2])
{
    kernel_runner runner;
    std::string error;
    if (!runner_open(runner, device, cpu_raster_kernel_text, error)) {
        fprintf(stderr, "the kernel does not build: %s\n", error.c_str());
        return false;
    }
    size_t kernel_max = 0;
    clGetKernelWorkGroupInfo(runner.kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof kernel_max,
                             &kernel_max, nullptr);
    const size_t global[2] = {frame_side, frame_side};
    if (!choose_work_group_shape(kernel_max, global, cpu_group_side, local_size)) {
        fprintf(stderr, "the layer gives the kernel no shape here (limit %zu)\n", kernel_max);
        return false;
    }
    return true;
}

// WxH, "runtime" (0 x 0) or "layer" (use_layer set).
bool parse_local_size(const char *text, size_t (&local_size)[2], bool &use_layer)
{
    use_layer = strcmp(text, "layer") == 0;
    if (use_layer || strcmp(text, "runtime") == 0) {
        local_size[0] = local_size[1] = 0;
        return true;
    }
    int w = 0;
    int h = 0;
    char extra = 0;
    if (sscanf(text, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 ||
        frame_side % w != 0 || frame_side % h != 0) {
        return false;
    }
    local_size[0] = static_cast<size_t>(w);
    local_size[1] = static_cast<size_t>(h);
    return true;
}

bool open_build(cl_device_id device, const std::string &options, const size_t (&local_size)[2],
                kernel_runner &runner)
{
    std::string error;
    if (!runner_open_with_options(runner, device, cpu_raster_kernel_text, options.c_str(),
                                  error)) {
        fprintf(stderr, "build with '%s' failed: %s\n", options.c_str(), error.c_str());
        return false;
    }
    runner.local_size[0] = local_size[0];
    runner.local_size[1] = local_size[1];
    return true;
}

// The process's CPU time so far, all threads: the runtime's worker threads
// are this process's, so the CPU time of a run is the work it took, which
// other load on the machine changes less than its wall time.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct timing {
    double kernel_seconds; // median, from the queue's profiling
    double cpu_seconds;    // median, the whole run of a frame
};

// The median times of one build over the scenes; negative on failure.
timing median_time(cl_device_id device, const std::string &options,
                   const size_t (&local_size)[2], const std::vector<std::vector<float>> &scenes,
                   int polygons)
{
    kernel_runner runner;
    if (!open_build(device, options, local_size, runner)) {
        return {-1.0, -1.0};
    }
    std::vector<uint32_t> frame(static_cast<size_t>(frame_side) * frame_side);
    std::vector<double> times;
    std::vector<double> cpu_times;
    for (const std::vector<float> &scene : scenes) {
        double seconds = 0.0;
        double cpu_before = cpu_seconds();
        cl_int status = runner_run(runner, scene.data(), polygons, frame_side, frame_side, 0,
                                   frame.data(), &seconds);
        if (status != CL_SUCCESS) {
            fprintf(stderr, "run with '%s' failed: %d\n", options.c_str(), status);
            return {-1.0, -1.0};
        }
        cpu_times.push_back(cpu_seconds() - cpu_before);
        times.push_back(seconds);
    }
    return {median_of(times), median_of(cpu_times)};
}

// Sums each figure over the frames' pixels: the STAGE_FIGURES build (or
// STAGE_CYCLES, the cycles alone) writes figure k of a region at the
// region's k-th pixel as 0xE0000000 | k << 23 | the figure, and the top four
// bits set elsewhere. Returns the number of regions (the pixels of figure
// 0), or 0 on failure.
long sum_figures(cl_device_id device, const std::string &options, const size_t (&local_size)[2],
                 const std::vector<std::vector<float>> &scenes, int polygons,
                 std::vector<double> &sums)
{
    kernel_runner runner;
    if (!open_build(device, options, local_size, runner)) {
        return 0;
    }
    std::vector<uint32_t> frame(static_cast<size_t>(frame_side) * frame_side);
    sums.assign(figure_count, 0.0);
    long regions = 0;
    for (const std::vector<float> &scene : scenes) {
        if (runner_run(runner, scene.data(), polygons, frame_side, frame_side, 0, frame.data(),
                       nullptr) != CL_SUCCESS) {
            return 0;
        }
        for (uint32_t pixel : frame) {
            uint32_t k = pixel >> 23 & 31u;
            if (pixel >> 28 == 0xEu && k < static_cast<uint32_t>(figure_count)) {
                sums[k] += pixel & 0x7FFFFFu;
                regions += k == 0;
            }
        }
    }
    return regions;
}

// The figures as means over the regions, sub-tiles and blocks.
void print_figures(const std::vector<double> &sums, long regions, size_t frames)
{
    double pixels = static_cast<double>(frames) * frame_side * frame_side;
    const double counts[] = {static_cast<double>(regions), sums[quads_figure],
                             sums[sub_tiles_figure],
                             sums[blocks_figure]};
    const char *const names[] = {"region", "quad", "sub-tile", "block"};
    for (int level = per_region; level <= per_block; level++) {
        printf("per %s: mean over %.0f of %.0f pixels\n", names[level], counts[level],
               pixels / counts[level]);
        for (int k = 0; k < figure_count; k++) {
            if (figures[k].level == level) {
                printf("  %-66s %10.2f\n", figures[k].name,
                       sums[k] * figures[k].scale / counts[level]);
            }
        }
    }
    // The levels' cycles summed over a frame's regions, as the processor's
    // threads spent them (0 where the kernel's compiler has no counter).
    double total = 0.0;
    printf("time-stamp cycles a frame, all regions, millions:");
    for (int k = first_cycles_figure; k < figure_count; k++) {
        double cycles = sums[k] * 16.0 / 1e6 / static_cast<double>(frames);
        total += cycles;
        printf(" %.2f", cycles);
    }
    printf(" (levels 1, quads, 2, 3), %.2f in all\n", total);
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 3;
    int polygons = 20000;
    size_t local_size[2] = {0, 0};
    bool use_layer = true;
    std::string extra_options;
    for (int i = 1; i < argc; i++) {
        bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--frames") == 0 && has_value && parse_count(argv[i + 1], frames)) {
            i++;
        } else if (strcmp(argv[i], "--polygons") == 0 && has_value &&
                   parse_count(argv[i + 1], polygons)) {
            i++;
        } else if (strcmp(argv[i], "--local-size") == 0 && has_value &&
                   parse_local_size(argv[i + 1], local_size, use_layer)) {
            i++;
        } else if (strcmp(argv[i], "--build-options") == 0 && has_value) {
            extra_options = argv[i + 1];
            i++;
        } else {
            fprintf(stderr,
                    "usage: %s [--frames N] [--polygons N] [--local-size WxH|layer|runtime] "
                    "[--build-options TEXT]\n",
                    argv[0]);
            return 2;
        }
    }
    cl_device_id device = runner_find_device(true);
    if (device == nullptr) {
        fprintf(stderr, "no OpenCL device found\n");
        return 1;
    }
    if (use_layer && !layer_shape(device, local_size)) {
        return 1;
    }
    std::vector<std::vector<float>> scenes;
    for (int f = 0; f < frames; f++) {
        scenes.push_back(whole_number_polygons(0xC0DEu + static_cast<uint32_t>(f), polygons,
                                               frame_side));
    }
    std::string shape = local_size[0] != 0
                            ? std::to_string(local_size[0]) + "x" + std::to_string(local_size[1])
                            : "the runtime's choice";
    printf("CPU kernel on %s: %d polygons at %d x %d, work-groups %s, median of %d frames%s%s\n",
           device_name(device).c_str(), polygons, frame_side, frame_side, shape.c_str(),
           frames, extra_options.empty() ? "" : ", built with ", extra_options.c_str());
    printf("%-46s %12s %12s %14s %12s\n", "step", "up to it", "the step", "CPU up to it",
           "the step");
    timing before{0.0, 0.0};
    for (const step &s : steps) {
        std::string options = s.stop_after < 6 ? "-DSTOP_AFTER=" + std::to_string(s.stop_after)
                                               : std::string();
        options += " " + extra_options;
        timing t = median_time(device, options, local_size, scenes, polygons);
        if (t.kernel_seconds < 0.0) {
            return 1;
        }
        printf("%-46s %10.4f s %10.4f s %12.3f s %10.3f s\n", s.name, t.kernel_seconds,
               t.kernel_seconds - before.kernel_seconds, t.cpu_seconds,
               t.cpu_seconds - before.cpu_seconds);
        before = t;
    }
    // The counts from one build, the cycles from a build that counts
    // nothing else.
    std::vector<double> sums;
    std::vector<double> cycle_sums;
    long regions = sum_figures(device, "-DSTAGE_FIGURES " + extra_options, local_size, scenes,
                               polygons, sums);
    if (regions == 0 || sum_figures(device, "-DSTAGE_CYCLES " + extra_options, local_size,
                                    scenes, polygons, cycle_sums) != regions) {
        return 1;
    }
    for (int k = first_cycles_figure; k < figure_count; k++) {
        sums[k] = cycle_sums[k];
    }
    print_figures(sums, regions, scenes.size());
    return 0;
}
