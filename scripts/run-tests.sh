#!/usr/bin/env bash
# Builds everything and runs every test.
#   TALLIX_BUILD     build directory (default build)
#   TALLIX_SANITIZE  ON for AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=${TALLIX_BUILD:-build}
sanitize=${TALLIX_SANITIZE:-OFF}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLIX_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir "$build" -j "$jobs" --output-on-failure
