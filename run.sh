#!/usr/bin/env bash
# Installs what is missing and builds. Without arguments: starts the window. With a directory:
# checks every MP3 file below it and prints the report (velorin-check DIR); any further
# arguments go to velorin-check.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
if ! cmake --build build-release -j "$(nproc)" >build-release/build.log 2>&1; then cat build-release/build.log; exit 1; fi
if [ $# -eq 0 ]; then
  exec build-release/shell/velorin
fi
exec build-release/cli/velorin-check "$@"
