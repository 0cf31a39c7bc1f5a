// The work-group shape that suits the CPU raster kernel, for every caller
// that launches it with a shape of its own (the CPU-device layer, the
// benchmark, which also times the GPU kernel so): 16 x 16 pixels, when the
// kernel allows groups of 256 and 16 divides both global sizes. Square
// groups give the kernel's shared tests the smallest rectangles for their
// pixel count.
#ifndef WORK_GROUP_SHAPE_H
#define WORK_GROUP_SHAPE_H

#include <cstddef>

// Fills local and returns true when the shape is valid for a kernel whose
// maximum work-group size is kernel_max; otherwise leaves local alone.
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
