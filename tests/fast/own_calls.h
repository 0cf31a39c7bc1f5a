// What a host's own OpenCL work sees, for the tests that hold
// librasterizer_fast to changing render()'s calls alone: the number of GPU
// devices over every platform, and the work-group shape a two-dimensional
// launch of 800 x 800 with no local size runs in on the first device of the
// first platform, as each work-item reports it. Asked through the entry
// points a call by name reaches, or through the OpenCL loader's own handle,
// past anything in front of it: what the loader itself answers.
#ifndef OWN_CALLS_H
#define OWN_CALLS_H

#include <string>

// One line: "gpu devices N, launch WxH" (or what failed).
std::string own_calls_seen(bool through_loader_handle);

#endif
