# Shared by run.sh and test.sh: installs what is missing (Debian 12) and
# builds the project in build/.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${BUILD_DIR:-$project_root/build}"

# What building and running the program need: build tools, the OpenCL
# loader and headers, clinfo (which tells whether any OpenCL platform is
# there) and SDL2.
build_packages=(
  cmake make g++ pkg-config
  ocl-icd-opencl-dev opencl-headers clinfo
  libsdl2-dev
)

# What running without a display needs: Xvfb, the X11 tools that find its
# window, and ImageMagick for the screenshot.
headless_packages=(xvfb x11-utils imagemagick)

# What only the tests and the benchmarks use besides: the window tests' X11
# headers and xdotool, the EGL and OpenGL headers with Mesa's llvmpipe,
# which the benchmark times against the kernel, Oclgrind, the second OpenCL
# implementation the kernels are checked on, what the SIMT model plugin is
# built against (Oclgrind's plugin headers and the LLVM it is built on,
# 14), Mesa's OpenCL, whose rusticl is the third, gnuplot, which draws
# the benchmark's plot, and clang 15 with libclc, whose amdgcn compile gives
# the SIMT model the registers a kernel holds on an AMD GPU. CMake builds the parts that need them only where
# they are present.
test_packages=(
  libx11-dev xdotool
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  oclgrind liboclgrind-dev llvm-14-dev
  mesa-opencl-icd
  gnuplot-nox
  clang-15 libclc-15
)

# What the packaging tests need besides: dpkg-shlibdeps for cpack's
# dependencies, lintian, file and pkgconf. Only the test command installs
# them; running the program does not need them.
packaging_packages=(dpkg-dev lintian file pkgconf)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      printf '%s\n' "$package"
    fi
  done
}

apt_updated=0
install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  echo "Installing: $(echo $missing)"
  if [ "$apt_updated" -eq 0 ]; then
    as_root apt-get update -qq
    apt_updated=1
  fi
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# A machine whose OpenCL loader finds no device gets PoCL, which runs
# OpenCL on the CPU. A machine with a GPU driver keeps its own platforms.
# (A platform may offer no device: Mesa's Clover and rusticl do on a
# machine without their GPUs.)
ensure_opencl_platform() {
  if [ "${RASTERIZER_REQUIRE_POCL:-0}" = 1 ] || ! clinfo -l 2>/dev/null | grep -q "Device #"; then
    install_packages pocl-opencl-icd
  fi
}

ensure_packages() {
  install_packages "${build_packages[@]}"
  ensure_opencl_platform
}

# build_project DIR [cmake options]: configures (Release unless the options
# say otherwise) and builds in DIR.
build_project() {
  local dir=$1
  shift
  cmake -S "$project_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
