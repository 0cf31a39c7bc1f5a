// An independent model of the per-pixel kernels on a SIMT GPU, against
// which the SIMT model plugin is checked: the host walks each pixel's
// stages (which polygons' boxes hold it, whose depth wins, whose crossing
// count is odd), and a warp runs a stage for a polygon whenever any of its
// lanes needs it, each stage costing what Oclgrind counts for it on
// calibration scenes where every lane takes the same path. It knows the two
// kernels' structure; the plugin knows nothing of it.
#ifndef STAGE_WALK_H
#define STAGE_WALK_H

#include <cstdint>
#include <string>
#include <vector>

// 0: the straightforward kernel (box test, crossing count, depth), 1: the
// library's (box test eight at a time, then depth, then crossing count).
enum walked_kernel { walked_straightforward, walked_library };

// Scenes of calibration_width x calibration_height pixels on which every
// lane takes one path: no polygons, boxes that miss, boxes that hold and
// the second stage fails, every stage taken.
const int calibration_width = 32;
const int calibration_height = 4;
const int calibration_count = 4;
std::vector<float> calibration_polygons(int which, walked_kernel kernel);

// The stages of every pixel-polygon pair of a scene, in index order. False
// (with a message) when the walk does not give the reference's frame, or a
// calibration scene does not take the stages it is made for.
struct stage_table {
    int width = 0;
    int height = 0;
    int polygon_count = 0;
    std::vector<uint8_t> bits; // [pixel][polygon]
};
bool walk_stages(const std::vector<float> &polygons, int polygon_count, int width, int height,
                 stage_table &table, std::string &error);
bool check_calibration(walked_kernel kernel, std::string &error);

// Instructions per stage, from Oclgrind's counts of the calibration scenes.
struct stage_costs {
    double fixed;  // per pixel, with no polygons
    double box;    // per polygon: the box test
    double second; // straightforward: crossing count; library: bit-scan step and depth
    double third;  // straightforward: depth and update; library: crossing count and update
};
stage_costs costs_from(const double (&calibration_counts)[calibration_count]);

// The warp instructions of the whole frame, warps of shape_width x
// shape_height pixels tiling it row-major.
double walked_warp_instructions(const stage_table &table, int shape_width, int shape_height,
                                walked_kernel kernel, const stage_costs &costs);

#endif
