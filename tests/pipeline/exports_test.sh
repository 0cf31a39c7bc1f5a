#!/usr/bin/env bash
# The library's interface and nothing more: render and erchk_func (code),
# WIDTH, HEIGHT and SHOW_Z_BUFFER (read-only data), kernel_source (writable,
# so a host can point it at its own kernel text). And the file name the
# ERROR line carries is a bare name at every check, not the path the library
# was built from. The same for librasterizer_fast's interface.
#
# Usage: exports_test.sh LIBRARY NM OBJCOPY PROGRAM INTERPOSER FAST_LIBRARY
set -u
library=$1
nm_tool=$2
objcopy_tool=$3
program=$4
interposer=$5
fast_library=$6
source "$(dirname "$0")/pipeline_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# --- Dynamic symbol tables -------------------------------------------------
# check_exports CASE LIBRARY EXPECTED: nm -D --defined-only lists exactly
# EXPECTED ("type name" lines, sorted).
check_exports()
{
    local case_name=$1 file=$2 expected=$3
    if ! "$nm_tool" -D --defined-only "$file" >"$work/nm"; then
        echo "FAIL [$case_name] $nm_tool cannot read $file"
        failures=$((failures + 1))
        return
    fi
    local actual
    actual=$(awk '{ print $(NF - 1), $NF }' "$work/nm" | LC_ALL=C sort)
    if [[ "$actual" == "$expected" ]]; then
        echo "ok   [$case_name] exactly the $(grep -c . <<<"$expected") symbols, of the expected kinds"
    else
        echo "FAIL [$case_name] nm -D --defined-only (type name)"
        echo "  expected:"
        printf '%s\n' "$expected" | sed 's/^/    /'
        echo "  actual:"
        printf '%s\n' "$actual" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

check_exports "exports" "$library" "D kernel_source
R HEIGHT
R SHOW_Z_BUFFER
R WIDTH
T erchk_func
T render"
# The companion: its four functions, and no OpenCL entry point, which would
# stand in front of the loader for every caller in the process.
check_exports "companion's exports" "$fast_library" "T rasterizer_fast_compile_note
T rasterizer_fast_last_choice
T rasterizer_use_fast_kernel
T rasterizer_use_fast_kernel_with"

# --- File name of the ERROR line -------------------------------------------
# Every check passes the same __FILE__, so the library's read-only strings
# must hold it only as the bare name: this covers the checks that no fault
# can reach as well as those that one can.
case_name="__FILE__ in .rodata"
if ! "$objcopy_tool" -O binary --only-section=.rodata "$library" "$work/rodata"; then
    echo "FAIL [$case_name] cannot extract .rodata from $library"
    exit 1
fi
names=$(strings -a -n 6 "$work/rodata" | grep -F 'main_GPU.cpp' | sort -u)
if ldd "$library" | grep -q libasan; then
    # AddressSanitizer's own metadata names each global's source path, so
    # only the bare name's presence can be checked in such a build.
    if grep -qx 'main_GPU.cpp' <<<"$names"; then
        names=main_GPU.cpp
    fi
fi
if [[ "$names" == main_GPU.cpp ]]; then
    echo "ok   [$case_name] only the bare name"
else
    echo "FAIL [$case_name] expected the one string main_GPU.cpp, actual:"
    printf '%s\n' "${names:-<none>}" | sed 's/^/    /'
    failures=$((failures + 1))
fi

# And in a real ERROR line, from a working directory other than the build's.
case_name="ERROR line file name"
mkdir "$work/elsewhere"
(
    cd "$work/elsewhere" &&
        run_captured "$work/out" "$work/err" \
            LD_PRELOAD="$interposer" RT_FAIL=clBuildProgram:1:-11 RT_POLYGONS=10 \
            "$program" --seconds 0
)
error_line=$(grep '^ERROR :O ' "$work/out")
file_name=${error_line##* at file }
if [[ -z "$error_line" ]]; then
    echo "FAIL [$case_name] no ERROR line; standard output: $(quoted_file "$work/out")"
    failures=$((failures + 1))
elif [[ "$file_name" == */* || -z "$file_name" ]]; then
    echo "FAIL [$case_name] file name '$file_name' in: $error_line"
    failures=$((failures + 1))
else
    echo "ok   [$case_name] $error_line"
fi

[[ $failures == 0 ]] || exit 1
