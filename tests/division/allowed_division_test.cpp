// What the self-test calls a difference "as OpenCL allows", on the host
// alone: the quotients a division within 2.5 ulps may return, and the
// pixels some choice of them gives.
//   - allowed_quotients on a table of operands: every quotient it returns
//     is within 2.5 ulps of the exact one (or a flushed subnormal), the
//     floats just beyond its least and greatest are not, and the count is
//     the table's.
//   - every pixel of the correctly rounded reference is allowed (the
//     correctly rounded choice is among the allowed ones), on the fixed
//     table and the division scenes;
//   - a frame drawn with the plugin's moves of up to 2 ulps differs from the
//     reference on the division scenes and every difference is allowed;
//     moves of up to 8 ulps leave some difference unexplained, and so does
//     a pixel given a colour no polygon there can give.
// Exit status: 0 when every check holds.

#include "allowed_division.h"
#include "moved_quotient.h"
#include "raster_reference.h"
#include "scenes.h"
#include "stress_scenes.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string &what)
{
    printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

struct quotient_case {
    const char *name;
    float n;
    float d;
    int count; // how many quotients are allowed
};

void check_allowed_quotients()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const quotient_case cases[] = {
        // 1/3 lies inside a binade: the correctly rounded quotient and two
        // floats either side.
        {"1 / 3", 1.0f, 3.0f, 5},
        // An exact 1: two floats above, and five of the denser ones below.
        {"1 / 1", 1.0f, 1.0f, 8},
        {"-7 / 7", -7.0f, 7.0f, 8},
        // Just below 2: two floats below, and of those above only 2 itself,
        // as the floats above 2 are twice as far apart.
        {"(2 - 2^-23) / 1", 2.0f - 0x1p-23f, 1.0f, 4},
        {"0 / 5", 0.0f, 5.0f, 1},
        {"1 / 0", 1.0f, 0.0f, 1},
        {"NaN / 1", nan, 1.0f, 1},
        {"1 / inf", 1.0f, INFINITY, 1},
        // A subnormal quotient: spacing 2^-149, and a flushed zero.
        {"2^-140 / 2^10", 0x1p-140f, 0x1p10f, 6},
        // Overflow: infinite, and the five largest floats, within 2.5 ulps
        // (of 2^105) of 2^128.
        {"2^127 / 2^-1", 0x1p127f, 0.5f, 6},
    };
    for (const quotient_case &c : cases) {
        float out[most_allowed_quotients];
        int count = allowed_quotients(c.n, c.d, out);
        float rounded = c.n / c.d;
        bool has_rounded = false;
        bool ascending = true;
        bool all_within = true;
        for (int i = 0; i < count; i++) {
            has_rounded |= out[i] == rounded || (out[i] != out[i] && rounded != rounded);
            ascending &= i == 0 || out[i - 1] < out[i];
            bool flushed = out[i] == 0.0f && std::fabs(static_cast<double>(c.n) / c.d) < FLT_MIN;
            bool exact_only = count == 1;
            // The correctly rounded quotient is allowed even where it is infinite.
            all_within &= exact_only || flushed || out[i] == rounded ||
                          quotient_within(out[i], c.n, c.d, 2.5);
        }
        // The floats beyond the extremes are not allowed (where they are
        // finite and the quotient is one of many).
        bool complete = true;
        if (count > 1) {
            float below = std::nextafter(out[0], -INFINITY);
            float above = std::nextafter(out[count - 1], INFINITY);
            complete = (out[0] == 0.0f || !quotient_within(below, c.n, c.d, 2.5)) &&
                       (!std::isfinite(above) || !quotient_within(above, c.n, c.d, 2.5));
        }
        char text[200];
        snprintf(text, sizeof text,
                 "allowed quotients of %s: %d (expected %d), correctly rounded among them, "
                 "ascending, within 2.5 ulps, none left out",
                 c.name, count, c.count);
        check(count == c.count && has_rounded && ascending && all_within && complete, text);
    }
}

// Every pixel of the correctly rounded frame is one the allowed quotients
// give.
void check_reference_allowed(const std::vector<scene> &scenes)
{
    for (const scene &s : scenes) {
        std::vector<uint32_t> frame(static_cast<size_t>(s.width) * s.height);
        reference_frame(s.polygons.data(), s.polygon_count, s.width, s.height, s.show_z_buffer,
                        frame.data());
        long refused = 0;
        for (int y = 0; y < s.height; y++) {
            for (int x = 0; x < s.width; x++) {
                uint32_t pixel = frame[static_cast<size_t>(y) * s.width + x];
                refused += pixel_allowed(s.polygons.data(), s.polygon_count, x, y,
                                         s.show_z_buffer, pixel)
                               ? 0
                               : 1;
            }
        }
        check(refused == 0, "every correctly rounded pixel is allowed: " + s.name + " (" +
                                std::to_string(refused) + " refused)");
    }
}

int moved_ulps = 2;

float moved_division(float n, float d)
{
    return moved_quotient(n, d, n / d, moved_ulps);
}

division_judgement judge_moved(const scene &s, int ulps)
{
    size_t pixels = static_cast<size_t>(s.width) * s.height;
    std::vector<uint32_t> rounded(pixels);
    std::vector<uint32_t> moved(pixels);
    moved_ulps = ulps;
    reference_frame(s.polygons.data(), s.polygon_count, s.width, s.height, s.show_z_buffer,
                    rounded.data());
    reference_frame_dividing(s.polygons.data(), s.polygon_count, s.width, s.height,
                             s.show_z_buffer, moved_division, moved.data());
    return judge_frame(s.polygons.data(), s.polygon_count, s.width, s.height, s.show_z_buffer,
                       rounded.data(), moved.data());
}

void check_moved_frames(const std::vector<scene> &scenes)
{
    long beyond = 0;
    for (const scene &s : scenes) {
        division_judgement within = judge_moved(s, 2);
        check(within.differing > 0 && within.unexplained == 0,
              "moves of up to 2 ulps change pixels: " + std::to_string(within.differing) +
                  ", all allowed (" + std::to_string(within.unexplained) +
                  " unexplained): " + s.name);
        beyond += judge_moved(s, 8).unexplained;
    }
    check(beyond > 0, "moves of up to 8 ulps leave " + std::to_string(beyond) +
                          " pixels of the division scenes unexplained");
}

// A pixel that takes the colour of a polygon whose box does not hold it.
void check_foreign_colour()
{
    const scene s = standard_scenes()[0];
    std::vector<uint32_t> rounded(static_cast<size_t>(s.width) * s.height);
    reference_frame(s.polygons.data(), s.polygon_count, s.width, s.height, s.show_z_buffer,
                    rounded.data());
    int x = 5, y = 7;
    int foreign = -1;
    for (int i = 0; i < s.polygon_count && foreign < 0; i++) {
        const float *v = s.polygons.data() + static_cast<size_t>(i) * 9;
        if (std::fmin(v[0], std::fmin(v[3], v[6])) > static_cast<float>(x)) {
            foreign = i; // its box starts right of the pixel
        }
    }
    std::vector<uint32_t> faulty = rounded;
    faulty[static_cast<size_t>(y) * s.width + x] = polygon_colour(foreign, s.polygon_count);
    division_judgement judgement = judge_frame(s.polygons.data(), s.polygon_count, s.width,
                                               s.height, s.show_z_buffer, rounded.data(),
                                               faulty.data());
    check(foreign >= 0 && judgement.differing == 1 && judgement.unexplained == 1 &&
              judgement.first_x == x && judgement.first_y == y,
          "a pixel in the colour of a polygon that does not reach it is unexplained: " +
              s.name);
}

} // namespace

int main()
{
    check_allowed_quotients();
    std::vector<scene> table = standard_scenes();
    std::vector<scene> division = division_scenes();
    check_reference_allowed(table);
    check_reference_allowed(division);
    check_moved_frames(division);
    check_foreign_colour();
    printf("%s: %d check%s failed\n", failures == 0 ? "passed" : "FAILED", failures,
           failures == 1 ? "" : "s");
    return failures == 0 ? 0 : 1;
}
