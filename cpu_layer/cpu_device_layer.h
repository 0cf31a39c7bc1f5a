// The CPU-device layer's answers to the three OpenCL calls it changes (see
// cpu_device_layer.cpp), each given the entry point behind the layer that
// it forwards to, and the settings it follows in layer_settings.h.
#ifndef CPU_DEVICE_LAYER_H
#define CPU_DEVICE_LAYER_H

#include "layer_settings.h"

cl_int layer_get_platform_ids(decltype(&clGetPlatformIDs) real, cl_uint num_entries,
                              cl_platform_id *platforms, cl_uint *num_platforms);

cl_int layer_get_device_ids(decltype(&clGetDeviceIDs) real, cl_platform_id platform,
                            cl_device_type device_type, cl_uint num_entries,
                            cl_device_id *devices, cl_uint *num_devices);

cl_int layer_enqueue_nd_range_kernel(decltype(&clEnqueueNDRangeKernel) real,
                                     cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
                                     const size_t *global_offset, const size_t *global_size,
                                     const size_t *local_size, cl_uint event_count,
                                     const cl_event *wait_list, cl_event *event);

// An OpenCL entry point of the loader's, behind whatever defines the name
// in front of it; null where there is no loader.
void *symbol_behind_layer(const char *name);

#endif
