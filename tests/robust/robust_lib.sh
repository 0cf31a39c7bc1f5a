# Helpers shared by the robustness test scripts (sourced, never run).
#
# Runs go through the pipeline tests' run_captured: a clean environment
# (no stray preload, interposer switch or CPU-layer marker), the offscreen
# video driver unless a case takes it away, and timeout around every run.
# On top of that, a status check that names a hang or a death by signal:
# neither is ever what a case expects.

# Per run; each test's TIMEOUT leaves room for all its runs at this length.
PIPELINE_RUN_SECONDS=${PIPELINE_RUN_SECONDS:-60}
source "$(dirname "${BASH_SOURCE[0]}")/../pipeline/pipeline_lib.sh"

failures=0

# expect_exit CASE EXPECTED ERR: run_status must be EXPECTED.
expect_exit()
{
    local case_name=$1 expected=$2 err=$3
    if [[ "$run_status" == "$expected" ]]; then
        return 0
    fi
    local how=""
    if [[ "$run_status" == 124 || "$run_status" == 137 ]]; then
        how=" (hung: stopped by timeout after ${PIPELINE_RUN_SECONDS} s)"
    elif ((run_status > 128)); then
        how=" (crashed: killed by signal $((run_status - 128)))"
    fi
    echo "FAIL [$case_name] exit status: expected $expected, actual $run_status$how"
    show_stderr "$err"
    return 1
}

# report CASE OK: counts a failed case; prints the ok line otherwise.
report()
{
    if [[ $2 == 1 ]]; then
        echo "ok   [$1]"
    else
        failures=$((failures + 1))
    fi
}

# The set-up line render() prints before it builds the program.
readonly setup_line="3280000 bytes"
