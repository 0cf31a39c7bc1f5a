#include "scene_check.h"

#include "frame_compare.h"
#include "raster_reference.h"

#include <string>

namespace {

// The reference must agree with the values the rules fix before it may
// judge a device.
bool reference_meets_expectations(const scene &s, const std::vector<uint32_t> &frame,
                                  std::string &problem)
{
    for (const pixel_expectation &e : s.expected) {
        uint32_t got = frame[static_cast<size_t>(e.y) * s.width + e.x];
        if (got != e.pixel) {
            char text[128];
            snprintf(text, sizeof text, "reference pixel (%d, %d) is 0x%08X, the rules give 0x%08X",
                     e.x, e.y, got, e.pixel);
            problem = text;
            return false;
        }
    }
    return true;
}

void save_pair(const char *save_dir, const scene &s, const std::vector<uint32_t> &expected,
               const std::vector<uint32_t> &actual, FILE *out)
{
    if (save_dir == nullptr) {
        return;
    }
    std::string stem = std::string(save_dir) + "/" + file_stem(s.name);
    bool saved = save_pam(stem + ".expected.pam", expected.data(), s.width, s.height) &&
                 save_pam(stem + ".actual.pam", actual.data(), s.width, s.height);
    fprintf(out, "     %s %s.{expected,actual}.pam\n", saved ? "saved" : "could not save", stem.c_str());
}

} // namespace

int check_scenes(kernel_runner &runner, const std::vector<scene> &scenes,
                 const char *save_dir, FILE *out)
{
    int failed = 0;
    for (const scene &s : scenes) {
        size_t pixels = static_cast<size_t>(s.width) * s.height;
        std::vector<uint32_t> expected(pixels);
        std::vector<uint32_t> actual(pixels);
        reference_frame(s.polygons.data(), s.polygon_count, s.width, s.height, s.show_z_buffer,
                        expected.data());
        std::string problem;
        if (!reference_meets_expectations(s, expected, problem)) {
            fprintf(out, "FAIL %s: %s\n", s.name.c_str(), problem.c_str());
            failed++;
            continue;
        }
        cl_int status = runner_run(runner, s.polygons.data(), s.polygon_count, s.width, s.height,
                                   s.show_z_buffer, actual.data(), nullptr);
        if (status != CL_SUCCESS) {
            fprintf(out, "FAIL %s: the kernel did not run (OpenCL status %d)\n", s.name.c_str(), status);
            failed++;
            continue;
        }
        frame_difference difference = compare_frames(expected.data(), actual.data(), s.width, s.height);
        if (difference.differing != 0) {
            fprintf(out, "FAIL %s (%dx%d, %d polygon%s): %s\n", s.name.c_str(), s.width,
                    s.height, s.polygon_count, s.polygon_count == 1 ? "" : "s",
                    describe_difference(difference, s.width, s.height).c_str());
            save_pair(save_dir, s, expected, actual, out);
            failed++;
            continue;
        }
        fprintf(out, "ok   %s (%dx%d, %d polygon%s)\n", s.name.c_str(), s.width, s.height,
                s.polygon_count, s.polygon_count == 1 ? "" : "s");
    }
    return failed;
}
