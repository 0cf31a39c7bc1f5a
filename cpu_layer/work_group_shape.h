// The work-group shape that suits the CPU raster kernel, for every caller
// that launches it with a shape of its own (the CPU-device layer, the
// benchmark): 8 x 8 pixels, when the kernel allows groups of 64 and 8
// divides both global sizes. The CPU kernel joins the tiles of groups this
// small into regions of about 80 x 80 pixels, each drawn by one group, and
// spreads the regions evenly over the groups; a square group divides
// almost any frame. The library's kernel and the GPU kernel, which the
// layer launches the same way, draw the same frames in any shape.
#ifndef WORK_GROUP_SHAPE_H
#define WORK_GROUP_SHAPE_H

#include <cstddef>

// Fills local and returns true when the shape is valid for a kernel whose
// maximum work-group size is kernel_max; otherwise leaves local alone.
inline bool choose_work_group_shape(size_t kernel_max, const size_t global[2], size_t local[2])
{
    const size_t side = 8;
    if (kernel_max < side * side || global[0] % side != 0 || global[1] % side != 0) {
        return false;
    }
    local[0] = side;
    local[1] = side;
    return true;
}

#endif
