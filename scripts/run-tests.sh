#!/usr/bin/env bash
# Builds everything and runs every test; prints the time of each phase.
#   TALLIX_BUILD     build directory (default build)
#   TALLIX_SANITIZE  ON for AddressSanitizer and UndefinedBehaviorSanitizer
#   TALLIX_UNITY     OFF to compile every source on its own (default ON:
#                    unity sources)
#   TALLIX_PCH       OFF to compile without precompiled headers (default ON)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=${TALLIX_BUILD:-build}
sanitize=${TALLIX_SANITIZE:-OFF}
unity=${TALLIX_UNITY:-ON}
pch=${TALLIX_PCH:-ON}
jobs=$(nproc)

source scripts/timed.sh

# Every option the tests rely on is set here, so that a build directory
# configured otherwise before (by scripts/run-example.sh, say) still builds
# and runs every test; ctest fails when it finds none.
timed "configure $build" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLIX_SANITIZE="$sanitize" \
  -DTALLIX_TESTS=ON -DTALLIX_BENCH=ON -DTALLIX_WITH_ZLIB=ON -DTALLIX_UNITY="$unity" -DTALLIX_PCH="$pch" >/dev/null
timed "build $build" cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
timed "tests $build" ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
