// pinned_frame_check: checks the dumps of one full frame drawn with the clock
// pinned to T (RT_TIME=T, RT_DUMP_DIR=DIR).
//
//   upload_1.bin    must be exactly the scene the library's generator gives
//                   for seed T: srand(T), then rand() % 800 + 1 for each of
//                   the 20000 * 9 floats, in order
//   readback_1.bin  must match the host reference rasterizer on a sample of
//                   pixels spread over the whole frame, corners and edges
//                   included
//
// The reference walks all 20000 polygons per pixel, so a whole frame would
// take minutes on two cores; a few hundred pixels take well under a second.
//
// Usage: pinned_frame_check T DIR      exit status 0 only when both match

#include "raster_reference.h"
#include "rasterizer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int polygon_count = 20000;
const int floats_per_polygon = 9;
const int frame_width = 800;
const int frame_height = 800;

// Reads the whole file; false (with a message) when it is missing or its
// size is not exactly `bytes`.
bool read_exact(const std::string &path, void *data, size_t bytes)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        printf("FAIL: cannot open %s\n", path.c_str());
        return false;
    }
    size_t got = fread(data, 1, bytes, file);
    bool longer = fgetc(file) != EOF;
    fclose(file);
    if (got != bytes || longer) {
        printf("FAIL: %s holds %s%zu bytes, expected exactly %zu\n", path.c_str(),
               longer ? "more than " : "", got, bytes);
        return false;
    }
    return true;
}

// The library's scene for seed `seed`, drawn with the same libc generator.
std::vector<float> expected_scene(unsigned seed)
{
    std::vector<float> polygons(static_cast<size_t>(polygon_count) * floats_per_polygon);
    srand(seed);
    for (float &value : polygons) {
        value = static_cast<float>(rand() % 800 + 1);
    }
    return polygons;
}

bool check_upload(const std::string &dir, const std::vector<float> &expected)
{
    std::vector<float> uploaded(expected.size());
    if (!read_exact(dir + "/upload_1.bin", uploaded.data(), uploaded.size() * sizeof(float))) {
        return false;
    }
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        // Bitwise, so that a NaN or -0 cannot compare equal by accident.
        if (memcmp(&uploaded[i], &expected[i], sizeof(float)) != 0) {
            if (differing < 5) {
                printf("FAIL upload: float %zu (polygon %zu, value %zu): expected %g, actual %g\n",
                       i, i / floats_per_polygon, i % floats_per_polygon,
                       static_cast<double>(expected[i]), static_cast<double>(uploaded[i]));
            }
            differing++;
        }
    }
    if (differing != 0) {
        printf("FAIL upload: %zu of %zu floats differ from the seeded scene\n", differing,
               expected.size());
        return false;
    }
    printf("ok   upload_1.bin is the scene of the pinned seed (%zu floats)\n", expected.size());
    return true;
}

struct pixel_position {
    int x;
    int y;
};

// A 21 x 21 grid from edge to edge (corners and the last row and column
// included) plus scattered pixels off the grid, so that neither a fault
// confined to some rows or columns nor one in the index arithmetic (row
// against column order, pitch) escapes.
std::vector<pixel_position> sample_pixels()
{
    std::vector<pixel_position> pixels;
    const int steps = 20;
    for (int j = 0; j <= steps; j++) {
        for (int i = 0; i <= steps; i++) {
            pixels.push_back({i * (frame_width - 1) / steps, j * (frame_height - 1) / steps});
        }
    }
    // A fixed linear congruential walk, independent of rand(), which the
    // scene uses.
    uint32_t state = 12345u;
    for (int k = 0; k < 200; k++) {
        state = state * 1664525u + 1013904223u;
        int x = static_cast<int>((state >> 8) % frame_width);
        state = state * 1664525u + 1013904223u;
        int y = static_cast<int>((state >> 8) % frame_height);
        pixels.push_back({x, y});
    }
    return pixels;
}

bool check_readback(const std::string &dir, const std::vector<float> &scene)
{
    std::vector<uint32_t> frame(static_cast<size_t>(frame_width) * frame_height);
    if (!read_exact(dir + "/readback_1.bin", frame.data(), frame.size() * sizeof(uint32_t))) {
        return false;
    }
    std::vector<pixel_position> pixels = sample_pixels();
    size_t differing = 0;
    size_t background = 0;
    for (const pixel_position &p : pixels) {
        uint32_t expected = reference_pixel(scene.data(), polygon_count, p.x, p.y, SHOW_Z_BUFFER);
        uint32_t actual = frame[static_cast<size_t>(p.y) * frame_width + p.x];
        if (expected == 0x22222222u) {
            background++;
        }
        if (actual != expected) {
            if (differing < 10) {
                printf("FAIL readback: pixel (%d, %d): expected 0x%08X, actual 0x%08X\n", p.x,
                       p.y, expected, actual);
            }
            differing++;
        }
    }
    if (differing != 0) {
        printf("FAIL readback: %zu of %zu sampled pixels differ from the reference"
               " (SHOW_Z_BUFFER %d)\n",
               differing, pixels.size(), SHOW_Z_BUFFER);
        return false;
    }
    printf("ok   readback_1.bin matches the reference on %zu pixels (%zu background,"
           " SHOW_Z_BUFFER %d)\n",
           pixels.size(), background, SHOW_Z_BUFFER);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s T DIR\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    unsigned long long seconds = strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        fprintf(stderr, "%s: T must be a whole number of seconds, not %s\n", argv[0], argv[1]);
        return 2;
    }
    std::string dir = argv[2];
    // The library seeds with (unsigned) time(nullptr).
    std::vector<float> scene = expected_scene(static_cast<unsigned>(seconds));
    bool upload_ok = check_upload(dir, scene);
    bool readback_ok = check_readback(dir, scene);
    return upload_ok && readback_ok ? 0 : 1;
}
