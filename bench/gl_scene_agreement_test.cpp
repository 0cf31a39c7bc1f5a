// The benchmark's OpenGL side draws the same scene as the kernel: on random
// scenes most pixels must equal the host reference's (GL's own edge rules
// account for the rest), and on hand-made scenes the pixels well inside a
// triangle or well outside every one must be exactly the kernel's, so that
// colour ramp, depth order, orientation and background are each pinned.
//
// Usage: gl_scene_agreement_test [--save-dir DIR]
//   --save-dir DIR  save both frames of a failing case there as PAM images

#include "gl_scene.h"

#include "frame_compare.h"
#include "raster_reference.h"
#include "scenes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t background = 0x22222222u;

struct random_case {
    const char *name;
    uint32_t seed;
    int polygon_count;
    int width;
    int height;
    int range; // whole-number coordinates and depths 1..range
    // Lowest fraction of all pixels, and of the pixels some triangle covers
    // in the reference, that must equal the reference.
    double min_agreement;
    double min_covered_agreement;
};

// The pixels that differ lie on an edge, where GL's rule for a sample point
// exactly on the edge and the kernel's crossing count disagree, or where
// two depths nearly tie. Measured on llvmpipe (Mesa 22.3): 98.76 % and
// 99.43 % of all pixels, 98.78 % and 99.48 % of covered ones. The
// thresholds sit about three points below, and far above what a faulty
// mapping reaches: without the half-pixel shift (or with a whole one) about
// 83 %, with the depth order reversed 6 to 11 %, upside down 9 to 16 %, with
// the colour ramp one polygon off 0 % of covered pixels.
const random_case random_cases[] = {
    {"300 polygons at 96 x 80", 0x0A11CE01u, 300, 96, 80, 100, 0.96, 0.96},
    {"2,000 polygons at 200 x 200", 0x0A11CE02u, 2000, 200, 200, 200, 0.96, 0.96},
};

struct exact_case {
    const char *name;
    int width;
    int height;
    std::vector<float> polygons;
    std::vector<pixel_expectation> expected;
};

std::vector<float> far_away_polygons(int count)
{
    std::vector<float> polygons;
    for (int i = 0; i < count; i++) {
        const float record[9] = {5000, 5000, 1, 5001, 5000, 1, 5000, 5001, 1};
        polygons.insert(polygons.end(), record, record + 9);
    }
    return polygons;
}

// Each expected pixel lies at least a pixel away from every edge, where
// both rule sets must give the same answer.
std::vector<exact_case> exact_cases()
{
    std::vector<exact_case> cases;
    // The ramp's two ends at the library's count: the 19,998 polygons in
    // between lie outside the frame.
    {
        exact_case c{"colour ramp ends at 20,000 polygons", 32, 16, {}, {}};
        const float first[9] = {0, 0, 5, 14, 0, 5, 0, 14, 5};
        const float last[9] = {17, 0, 5, 31, 0, 5, 17, 14, 5};
        c.polygons.insert(c.polygons.end(), first, first + 9);
        std::vector<float> middle = far_away_polygons(19998);
        c.polygons.insert(c.polygons.end(), middle.begin(), middle.end());
        c.polygons.insert(c.polygons.end(), last, last + 9);
        c.expected = {{2, 2, 0x000346DCu}, {19, 2, 0xFFFFE380u}, {15, 15, background}};
        cases.push_back(c);
    }
    // x to the right, y down the rows, in a frame that is not square: a
    // right angle at the top left, and its mirror images stay background.
    cases.push_back({"x right and y down: right angle at the top left", 40, 24,
                     {2, 2, 10, 20, 2, 10, 2, 12, 10},
                     {{4, 4, 0xFFFFFFFFu}, {35, 4, background}, {4, 19, background},
                      {35, 19, background}}});
    // The greater depth wins whichever is drawn first; the second square of
    // two triangles overlaps the first in x 10..20.
    cases.push_back({"greater depth drawn last wins", 32, 16,
                     {2, 2, 10, 20, 2, 10, 2, 14, 10,
                      10, 2, 20, 28, 2, 20, 10, 14, 20},
                     {{4, 4, polygon_colour(0, 2)}, {13, 4, polygon_colour(1, 2)},
                      {22, 4, polygon_colour(1, 2)}}});
    cases.push_back({"greater depth drawn first wins", 32, 16,
                     {2, 2, 20, 20, 2, 20, 2, 14, 20,
                      10, 2, 10, 28, 2, 10, 10, 14, 10},
                     {{4, 4, polygon_colour(0, 2)}, {13, 4, polygon_colour(0, 2)},
                      {22, 4, polygon_colour(1, 2)}}});
    // Equal depths keep the earlier polygon, as the kernel's strict test
    // does; depth 0 never shows, as nothing beats the cleared depth of 0.
    cases.push_back({"equal depths keep the earlier polygon, depth 0 never shows", 32, 16,
                     {2, 2, 30, 20, 2, 30, 2, 14, 30,
                      10, 2, 30, 28, 2, 30, 10, 14, 30,
                      20, 2, 0, 31, 2, 0, 20, 14, 0},
                     {{13, 4, polygon_colour(0, 3)}, {22, 4, polygon_colour(1, 3)},
                      {22, 10, background}}});
    // A sloping plane, from depth 10 to 790 across x, against a flat one at
    // 400: the crossing lies at x = 51, so the depth reaches GL as depth
    // rather than being flattened or clipped.
    cases.push_back({"sloping plane crosses a flat one at mid-depth", 104, 16,
                     {1, 1, 10, 101, 1, 790, 1, 101, 10,
                      1, 1, 400, 101, 1, 400, 1, 101, 400},
                     {{20, 3, polygon_colour(1, 2)}, {80, 3, polygon_colour(0, 2)}}});
    return cases;
}

void save_frames(const char *save_dir, const std::string &name, const uint32_t *expected,
                 const uint32_t *actual, int width, int height)
{
    if (save_dir == nullptr) {
        return;
    }
    std::string stem = std::string(save_dir) + "/gl_" + file_stem(name);
    if (save_pam(stem + "_reference.pam", expected, width, height) &&
        save_pam(stem + "_gl.pam", actual, width, height)) {
        printf("     frames saved as %s_reference.pam and %s_gl.pam\n", stem.c_str(),
               stem.c_str());
    }
}

bool draw(const float *polygons, int polygon_count, int width, int height,
          std::vector<uint32_t> &frame, std::string &error)
{
    frame.assign(static_cast<size_t>(width) * height, 0u);
    if (!gl_scene_open(width, height, error)) {
        return false;
    }
    double draw_seconds = 0.0;
    bool ok = gl_scene_draw(polygons, polygon_count, frame.data(), &draw_seconds);
    gl_scene_close();
    if (!ok) {
        error = "GL reported an error while drawing";
    }
    return ok;
}

int check_random_case(const random_case &c, const char *save_dir)
{
    std::vector<float> polygons = whole_number_polygons(c.seed, c.polygon_count, c.range);
    std::vector<uint32_t> expected(static_cast<size_t>(c.width) * c.height);
    reference_frame(polygons.data(), c.polygon_count, c.width, c.height, 0, expected.data());
    std::vector<uint32_t> actual;
    std::string error;
    if (!draw(polygons.data(), c.polygon_count, c.width, c.height, actual, error)) {
        printf("FAIL %s: %s\n", c.name, error.c_str());
        return 1;
    }
    long pixels = static_cast<long>(c.width) * c.height;
    long equal = 0;
    long covered = 0;
    long covered_equal = 0;
    long only_reference_covers = 0;
    long only_gl_covers = 0;
    for (long i = 0; i < pixels; i++) {
        bool same = expected[i] == actual[i];
        equal += same ? 1 : 0;
        if (expected[i] != background) {
            covered++;
            covered_equal += same ? 1 : 0;
        }
        only_reference_covers += expected[i] != background && actual[i] == background ? 1 : 0;
        only_gl_covers += expected[i] == background && actual[i] != background ? 1 : 0;
    }
    double agreement = static_cast<double>(equal) / static_cast<double>(pixels);
    double covered_agreement =
        covered > 0 ? static_cast<double>(covered_equal) / static_cast<double>(covered) : 0.0;
    bool ok = covered > 0 && agreement >= c.min_agreement &&
              covered_agreement >= c.min_covered_agreement;
    printf("%s %s: %.2f %% of pixels equal the reference (at least %.0f %%), "
           "%.2f %% of %ld covered ones (at least %.0f %%)\n",
           ok ? "ok  " : "FAIL", c.name, 100.0 * agreement, 100.0 * c.min_agreement,
           100.0 * covered_agreement, covered, 100.0 * c.min_covered_agreement);
    if (equal < pixels) {
        frame_difference difference =
            compare_frames(expected.data(), actual.data(), c.width, c.height);
        printf("     %s\n", describe_difference(difference, c.width, c.height).c_str());
        printf("     of those, only the reference covers %ld, only GL %ld, both but with "
               "another polygon %ld\n",
               only_reference_covers, only_gl_covers,
               pixels - equal - only_reference_covers - only_gl_covers);
    }
    if (!ok) {
        save_frames(save_dir, c.name, expected.data(), actual.data(), c.width, c.height);
    }
    return ok ? 0 : 1;
}

int check_exact_case(const exact_case &c, const char *save_dir)
{
    int polygon_count = static_cast<int>(c.polygons.size() / 9);
    std::vector<uint32_t> actual;
    std::string error;
    if (!draw(c.polygons.data(), polygon_count, c.width, c.height, actual, error)) {
        printf("FAIL %s: %s\n", c.name, error.c_str());
        return 1;
    }
    int failed = 0;
    for (const pixel_expectation &e : c.expected) {
        // The reference is held to the same pixels, so that a wrong
        // expectation here cannot pass as GL's fault or hide one.
        uint32_t reference = reference_pixel(c.polygons.data(), polygon_count, e.x, e.y, 0);
        uint32_t drawn = actual[static_cast<size_t>(e.y) * c.width + e.x];
        if (reference != e.pixel || drawn != e.pixel) {
            printf("FAIL %s: pixel (%d, %d): expected 0x%08X, reference 0x%08X, GL 0x%08X\n",
                   c.name, e.x, e.y, e.pixel, reference, drawn);
            failed++;
        }
    }
    if (failed == 0) {
        printf("ok   %s\n", c.name);
    } else {
        std::vector<uint32_t> expected(static_cast<size_t>(c.width) * c.height);
        reference_frame(c.polygons.data(), polygon_count, c.width, c.height, 0, expected.data());
        save_frames(save_dir, c.name, expected.data(), actual.data(), c.width, c.height);
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *save_dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--save-dir") == 0 && i + 1 < argc) {
            save_dir = argv[++i];
        } else {
            fprintf(stderr, "usage: gl_scene_agreement_test [--save-dir DIR]\n");
            return 2;
        }
    }
    std::string error;
    if (!gl_scene_open(8, 8, error)) {
        printf("FAIL no llvmpipe context: %s\n", error.c_str());
        return 1;
    }
    printf("renderer: %s\n", gl_scene_renderer().c_str());
    gl_scene_close();

    int failed = 0;
    for (const random_case &c : random_cases) {
        failed += check_random_case(c, save_dir);
    }
    for (const exact_case &c : exact_cases()) {
        failed += check_exact_case(c, save_dir);
    }
    printf("%s\n", failed == 0 ? "all cases passed" : "FAILED");
    return failed == 0 ? 0 : 1;
}
