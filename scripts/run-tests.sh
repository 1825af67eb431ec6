#!/usr/bin/env bash
# Builds everything and runs every test; prints the time of each phase.
#   TALLIX_BUILD     build directory (default build)
#   TALLIX_SANITIZE  ON for AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=${TALLIX_BUILD:-build}
sanitize=${TALLIX_SANITIZE:-OFF}
jobs=$(nproc)

# timed <phase> <command...>: runs the command, then prints its wall time on
# standard error (the phase times of docs/ci.md).
timed() {
  local phase=$1 start=${EPOCHREALTIME/./}
  shift
  "$@"
  local tenths=$(((${EPOCHREALTIME/./} - start) / 100000))
  printf 'run-tests: %s %d.%d s\n' "$phase" $((tenths / 10)) $((tenths % 10)) >&2
}

timed "configure $build" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLIX_SANITIZE="$sanitize" >/dev/null
timed "build $build" cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
timed "tests $build" ctest --test-dir "$build" -j "$jobs" --output-on-failure
