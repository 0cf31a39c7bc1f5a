// The work-group shape the CPU-device layer gives a two-dimensional launch
// that leaves the choice to the runtime. Shared with the benchmark, which
// times the same choice.
#ifndef WORK_GROUP_SHAPE_H
#define WORK_GROUP_SHAPE_H

#include <cstddef>

// 16 x 16 where the kernel allows groups of 256 and 16 divides both global
// sizes: square groups keep a work-group's pixels close together, so the CPU
// kernel's per-group tests reject more polygons than for the long thin rows
// a runtime tends to choose. Returns false (local untouched) otherwise.
inline bool choose_work_group_shape(size_t kernel_max, const size_t global[2], size_t local[2])
{
    const size_t side = 16;
    if (kernel_max < side * side || global[0] % side != 0 || global[1] % side != 0) {
        return false;
    }
    local[0] = side;
    local[1] = side;
    return true;
}

#endif
