#!/usr/bin/env bash
# Compiles every header under src/ on its own: the target header_check, one
# translation unit per header, without precompiled headers or unity sources
# (cmake/HeaderCheck.cmake, docs/ci.md). Builds in the directory the example
# configured (TALLIX_BUILD, default build) with the options it has.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=${TALLIX_BUILD:-build}

source scripts/timed.sh

build_headers() {
  cmake --build "$build" -j "$(nproc)" --target header_check && return
  echo "check-headers: a header under src/ does not compile on its own; the errors above name it" \
    "(header_check/<folder>/<header>.cpp in $build includes that header alone)" >&2
  return 1
}

timed "configure $build" cmake -S . -B "$build" >/dev/null
timed "headers $build" build_headers
