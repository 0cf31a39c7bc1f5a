// Runs a built kernel on every scene of a table and compares each frame with
// the host reference, bit for bit, printing one line per scene.
#ifndef SCENE_CHECK_H
#define SCENE_CHECK_H

#include "kernel_runner.h"
#include "scenes.h"

#include <cstdio>
#include <vector>

// Returns the number of scenes that failed: a device frame that differs from
// the reference, or a reference pixel that differs from what the rules fix.
// With save_dir set, both frames of a failed scene are saved there as PAM
// images (<scene>.expected.pam and <scene>.actual.pam).
int check_scenes(kernel_runner &runner, const std::vector<scene> &scenes,
                 const char *save_dir, FILE *out);

#endif
