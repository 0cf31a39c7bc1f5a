#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The tests run the kernel on PoCL's CPU device, whatever else is installed.
RASTERIZER_REQUIRE_POCL=1 ensure_packages
build_project
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" "$@"
