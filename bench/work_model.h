// The benchmark's --inst-counts mode: the work of both kernels counted
// device-independently, by Oclgrind's instruction counts on a scaled-down
// scene, and a model of what a SIMT GPU's warps execute, built from those
// counts and the host's knowledge of which stages each pixel needs.
#ifndef WORK_MODEL_H
#define WORK_MODEL_H

// raster_bench --inst-counts [--polygons N] [--size S]
//   runs this program again under `oclgrind --inst-counts` and prints, for
//   both kernels, instructions per pixel-polygon pair by class and their
//   ratio, then the modelled warp-instruction ratio. The scene is N
//   polygons of whole numbers 1..S over an S x S frame (default 2000, 80).
// raster_bench --inst-counts-child [--polygons N] [--size S]
//   the program under Oclgrind: the calibration scenes and the scaled scene
//   for the baseline, then for the library's kernel, in the order the
//   parent reads Oclgrind's counts in.
// argv[1] is the mode. Returns the exit status.
int work_model_main(int argc, char **argv, const char *baseline_source,
                    const char *library_source);

#endif
