// The faster kernels librasterizer_fast chooses from, and the local memory
// each one's __local arrays take: a device with less cannot run it, which
// is decided from these figures without building the kernel first. A test
// holds each to the built kernel's own figure.
#ifndef FAST_KERNELS_H
#define FAST_KERNELS_H

const unsigned long cpu_kernel_local_bytes = 32164;
const unsigned long gpu_kernel_local_bytes = 15644;

#endif
