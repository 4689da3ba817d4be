#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds (plain and with ASan+UBSan) and runs
# every test in both builds, then runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

echo "== format check"
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
  find analysis run cli shell tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

jobs=$(nproc)
for variant in build:OFF build-asan:ON; do
  dir=${variant%%:*}
  sanitize=${variant##*:}
  echo "== $dir (sanitizers $sanitize)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORIN_SANITIZE="$sanitize" -DVELORIN_WERROR=ON \
    >/dev/null
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then cat "$dir/build.log"; exit 1; fi
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
done

# About 7 s per fuzz target (build-fuzz), a minute in all; a finding fails the run and its input
# is kept in build-fuzz/findings/. A longer run: scripts/fuzz.sh 600
echo "== build-fuzz (libFuzzer, 7 s per target)"
scripts/fuzz.sh 7
