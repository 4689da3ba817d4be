#!/usr/bin/env bash
# Installs what is missing and builds. Without arguments: starts the window. With a directory:
# checks every MP3 file below it and prints the report (velorin-check DIR); any further
# arguments go to velorin-check.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
if [ ! -f build-release/build.ninja ]; then
  echo "run.sh: first start: configuring and building Velorin in build-release (a few minutes)" >&2
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
# Ninja's "[done/total]" lines become one line of progress on a terminal; the whole output goes
# to build-release/build.log, which is shown when the build fails.
progress() {
  if [ -t 2 ]; then
    awk '/^\[[0-9]+\/[0-9]+\]/ { printf "\rrun.sh: building %s", $1 > "/dev/stderr"; shown = 1 }
         END { if (shown) printf "\n" > "/dev/stderr" }'
  else
    cat >/dev/null
  fi
}
if ! cmake --build build-release -j "$(nproc)" 2>&1 | tee build-release/build.log | progress; then
  cat build-release/build.log
  exit 1
fi
if [ $# -eq 0 ]; then
  exec build-release/shell/velorin
fi
exec build-release/cli/velorin-check "$@"
