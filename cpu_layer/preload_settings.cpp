// The preloaded layer's settings: from the start, a query for GPU devices on
// a platform without one gets its CPU devices and launches get the CPU
// kernel's work-group shape; platforms and devices keep the runtime's order.

#include "layer_settings.h"
#include "work_group_shape.h"

layer_settings current_layer_settings = {true, cpu_group_side, nullptr, nullptr};

namespace {

// Before the runtime starts its worker threads: the layer is loaded ahead
// of everything else.
__attribute__((constructor)) void enlarge_stacks_at_load()
{
    enlarge_default_thread_stack();
}

} // namespace
