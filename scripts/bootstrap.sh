#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Idempotent and quiet; nothing is downloaded from anywhere but the
# distribution's package archive.
set -euo pipefail

# libopenblas-openmp-dev: the build links this OpenMP build of OpenBLAS from
# its own directory, whichever BLAS the system's alternatives choose
# (cmake/OpenBLAS.cmake).
packages=(g++ cmake make libopenblas-openmp-dev zlib1g-dev libgtest-dev libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "bootstrap: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
