#!/usr/bin/env bash
# find_package(rasterizer <version> CONFIG) against an installed prefix:
# found for any request of the same major version up to the installed one
# (with the imported target and its header), not found for a newer minor or
# another major version.
#
# Usage: cmake_version_test.sh BUILD_DIR VERSION
set -u
build_dir=$1
version=$2
source "$(dirname "$0")/package_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
install_into_prefix "$build_dir" "$prefix" "$work/install.log"

IFS=. read -r major minor patch <<<"$version"
# request | found?
cases=(
    "$major.$minor|yes"
    "$major.$minor.$patch EXACT|yes"
    "$major|yes"
    "$major.$((minor + 1))|no"
    "$major.$minor.$((patch + 1)) EXACT|no"
    "$((major + 1))|no"
    "$((major + 1)).0|no"
)
if ((major > 0)); then
    cases+=("$((major - 1)).$((minor + 9))|no")
fi

# A consumer with no language at all: only the package files are tried.
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer LANGUAGES NONE)
separate_arguments(request UNIX_COMMAND "${REQUEST}")
find_package(rasterizer ${request} CONFIG QUIET)
if(NOT rasterizer_FOUND)
  message(STATUS "result: not found")
  return()
endif()
get_target_property(includes rasterizer::rasterizer INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(type rasterizer::rasterizer TYPE)
if(NOT type STREQUAL "SHARED_LIBRARY" OR NOT EXISTS "${includes}/rasterizer.h")
  message(STATUS "result: found without a usable target (type '${type}', includes '${includes}')")
  return()
endif()
message(STATUS "result: found ${rasterizer_VERSION}")
CMAKE

failures=0
index=0
for entry in "${cases[@]}"; do
    IFS='|' read -r request expected <<<"$entry"
    index=$((index + 1))
    if [[ $expected == yes ]]; then
        want="result: found $version"
    else
        want="result: not found"
    fi
    cmake -S "$work/consumer" -B "$work/build$index" -DCMAKE_PREFIX_PATH="$prefix" \
        -DREQUEST="$request" >"$work/log$index" 2>&1
    got=$(grep -o 'result: .*' "$work/log$index")
    if [[ "$got" == "$want" ]]; then
        echo "ok   [find_package(rasterizer $request)] $got"
    else
        echo "FAIL [find_package(rasterizer $request)] installed $version: expected '$want', actual '${got:-no result}'"
        tail -n 15 "$work/log$index" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done
[[ $failures == 0 ]] || exit 1
