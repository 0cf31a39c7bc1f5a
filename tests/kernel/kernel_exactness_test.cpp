// The raster kernel against the host reference, pixel for pixel, on the
// fixed scene table. Runs the library's own kernel_source unless a kernel
// file is given, so other kernel texts (the benchmark's baseline) are held
// to the same frames.
//
// Usage: kernel_exactness_test [--kernel FILE] [--save-dir DIR] [--max-pairs N]
//   --max-pairs N  leave out scenes of more than N pixel-polygon pairs, for
//                  a simulator that runs a few hundred thousand pairs a second

#include "rasterizer.h"

#include "kernel_runner.h"
#include "raster_reference.h"
#include "scene_check.h"
#include "scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The plane through (100, 100, 10), (200, 100, 20), (100, 200, 30) has depth
// 16 at (120, 120); the depth view cannot show it to that precision, so the
// reference's depth itself is checked, in both vertex orders.
int check_reference_plane_depth()
{
    const float forward[9] = {100, 100, 10, 200, 100, 20, 100, 200, 30};
    const float reversed[9] = {100, 200, 30, 200, 100, 20, 100, 100, 10};
    int failed = 0;
    for (const float *polygons : {forward, reversed}) {
        float z = 0.0f;
        uint32_t colour = 0;
        reference_depth_and_colour(polygons, 1, 120, 120, &z, &colour);
        bool ok = std::fabs(z - 16.0f) < 1e-4f && colour == 0xFFFFFFFFu;
        printf("%s reference depth at (120, 120), %s order: %.7g\n", ok ? "ok  " : "FAIL",
               polygons == forward ? "given" : "reversed", z);
        failed += ok ? 0 : 1;
    }
    return failed;
}

long long pixel_polygon_pairs(const scene &s)
{
    return static_cast<long long>(s.width) * s.height * s.polygon_count;
}

// The scenes within the pair limit; each one left out is named, so that a
// shortened run never reads as the whole table.
std::vector<scene> scenes_within(const std::vector<scene> &scenes, long long max_pairs)
{
    std::vector<scene> kept;
    for (const scene &s : scenes) {
        if (pixel_polygon_pairs(s) <= max_pairs) {
            kept.push_back(s);
        } else {
            printf("skip %s (%lld pixel-polygon pairs, over --max-pairs %lld)\n", s.name.c_str(),
                   pixel_polygon_pairs(s), max_pairs);
        }
    }
    return kept;
}

bool parse_pairs(const char *text, long long &value)
{
    char *end = nullptr;
    value = strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

bool read_file(const char *path, std::string &text)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char **argv)
{
    const char *kernel_file = nullptr;
    const char *save_dir = nullptr;
    long long max_pairs = -1; // no limit
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--kernel") == 0) {
            kernel_file = argv[i + 1];
        } else if (strcmp(argv[i], "--save-dir") == 0) {
            save_dir = argv[i + 1];
        } else if (strcmp(argv[i], "--max-pairs") == 0) {
            if (!parse_pairs(argv[i + 1], max_pairs)) {
                fprintf(stderr, "--max-pairs needs a whole number, not %s\n", argv[i + 1]);
                return 2;
            }
        } else {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string source = kernel_source;
    if (kernel_file != nullptr && !read_file(kernel_file, source)) {
        fprintf(stderr, "cannot read %s\n", kernel_file);
        return 1;
    }
    cl_device_id device = runner_find_device(true);
    if (device == nullptr) {
        fprintf(stderr, "no OpenCL device found\n");
        return 1;
    }
    printf("device: %s\nkernel: %s\n", runner_device_name(device).c_str(),
           kernel_file != nullptr ? kernel_file : "the library's kernel_source");
    kernel_runner runner;
    std::string error;
    if (!runner_open(runner, device, source.c_str(), error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<scene> scenes = standard_scenes();
    size_t table_size = scenes.size();
    if (max_pairs >= 0) {
        scenes = scenes_within(scenes, max_pairs);
        if (scenes.empty()) {
            fprintf(stderr, "no scene within --max-pairs %lld\n", max_pairs);
            runner_close(runner);
            return 1;
        }
    }
    int failed = check_reference_plane_depth() + check_scenes(runner, scenes, save_dir, stdout);
    runner_close(runner);
    int total = static_cast<int>(scenes.size()) + 2;
    printf("%d passed, %d failed", total - failed, failed);
    if (scenes.size() < table_size) {
        printf(", %zu of %zu scenes left out", table_size - scenes.size(), table_size);
    }
    printf("\n");
    return failed == 0 ? 0 : 1;
}
