#!/usr/bin/env bash
# Builds the program and runs it on the example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
source scripts/timed.sh
timed "configure build" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALLIX_TESTS=OFF -DTALLIX_BENCH=OFF >/dev/null
timed "build nordeva" cmake --build build -j "$(nproc)" --target nordeva
cd examples
../build/src/app/nordeva protein.par
head -5 nordeva
