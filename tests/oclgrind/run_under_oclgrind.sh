#!/usr/bin/env bash
# Runs a command under Oclgrind with its API and memory-access checks on,
# plus any further Oclgrind options given, and fails when Oclgrind reports
# anything, when the command fails, or when the command did not run on
# Oclgrind's device at all. Oclgrind itself exits 0 after reporting errors,
# so its log is what decides; the first messages are shown.
#
# Usage: run_under_oclgrind.sh [OCLGRIND OPTION...] -- COMMAND [ARG...]
# The command must name the device it ran on in its output (the kernel
# runner's programs all do).
set -u
oclgrind_options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  oclgrind_options+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: run_under_oclgrind.sh [OCLGRIND OPTION...] -- COMMAND [ARG...]" >&2
  exit 2
fi
shift
if ! command -v oclgrind >/dev/null; then
  echo "oclgrind: FAILED: oclgrind is not installed (scripts/test.sh installs it)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/oclgrind.log"
: >"$log"

echo "oclgrind --check-api ${oclgrind_options[*]} $*"
status=0
# A handful of messages is enough to see the fault; more only slow it down.
oclgrind --check-api --max-errors 8 --log "$log" "${oclgrind_options[@]}" "$@" \
  >"$work/out" 2>&1 || status=$?
cat "$work/out"

verdict=""
if [ -s "$log" ]; then
  messages=$(grep -c . "$log")
  echo "--- Oclgrind's log ($messages lines), first 40 lines:"
  head -n 40 "$log"
  echo "---"
  verdict="Oclgrind reported errors: $(grep -m 1 -v '^[[:space:]]*$' "$log")"
fi
if [ "$status" -gt 128 ]; then
  verdict="${verdict:+$verdict; }the command crashed with signal $((status - 128)) (exit status $status)"
elif [ "$status" -ne 0 ] && grep -q "AddressSanitizer: SEGV" "$work/out"; then
  # A sanitizer build catches the signal itself and exits 1.
  verdict="${verdict:+$verdict; }the command crashed with a SEGV (caught by AddressSanitizer)"
elif [ "$status" -ne 0 ]; then
  verdict="${verdict:+$verdict; }the command failed with exit status $status"
fi
# A failed command may have died before its output was flushed.
if [ "$status" -eq 0 ] && ! grep -q "Oclgrind Simulator" "$work/out"; then
  verdict="${verdict:+$verdict; }the command did not name Oclgrind's device, so it may have run elsewhere"
fi
if [ -n "$verdict" ]; then
  echo "oclgrind: FAILED: $verdict"
  exit 1
fi
echo "oclgrind: ok, no errors reported"
