#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) and runs each for SECONDS (default 600)
# from its seeds and the corpus of earlier runs. A finding fails the run; its input is kept in
# BUILD/findings/<target>/ and its path printed. The build directory is build-fuzz unless
# VELORIN_FUZZ_BUILD names another.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
dir=${VELORIN_FUZZ_BUILD:-build-fuzz}
source scripts/packages.sh
scripts/ensure-packages.sh cmake ninja-build "${FUZZ_PACKAGES[@]}"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELORIN_FUZZ=ON -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF -DVELORIN_WERROR=ON >/dev/null
if ! cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1; then cat "$dir/build.log"; exit 1; fi

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
# Inputs a little longer than the seeds; the whole-file test gets room for a few hundred frames.
# tags.dict holds the magics of the tags and headers, flac.dict the FLAC marker and sync codes,
# ogg.dict the capture pattern and the codec headers' magics.
declare -A options=(
  [frame_header_fuzz]="-max_len=4096"
  [id3_fuzz]="-max_len=8192"
  [file_test_fuzz]="-max_len=16384 -dict=fuzz/tags.dict"
  [sync_list_fuzz]="-max_len=512 -dict=fuzz/sync_list.dict"
  [end_tags_fuzz]="-max_len=8192 -dict=fuzz/tags.dict"
  [vbr_header_fuzz]="-max_len=2048 -dict=fuzz/tags.dict"
  [crc_fuzz]="-max_len=4096"
  [flac_check_fuzz]="-max_len=16384 -dict=fuzz/flac.dict"
  [ogg_check_fuzz]="-max_len=16384 -dict=fuzz/ogg.dict"
  [version_info_fuzz]="-max_len=8192"
  [ini_fuzz]="-max_len=2048"
)
failed=0
for target in frame_header_fuzz id3_fuzz file_test_fuzz sync_list_fuzz end_tags_fuzz vbr_header_fuzz crc_fuzz \
  flac_check_fuzz ogg_check_fuzz version_info_fuzz ini_fuzz; do
  corpus=$dir/corpus/$target
  findings=$dir/findings/$target
  log=$dir/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # New inputs go to the first directory; the seeds stay as they are.
  # shellcheck disable=SC2086
  if "$dir/fuzz/$target" ${options[$target]} -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$dir/fuzz/seeds/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1 || true)
    echo "$target: $runs runs, $speed exec/s, $coverage inputs, no finding"
  else
    failed=1
    tail -n 60 "$log"
    echo "$target: FINDING, input kept: $(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1) (log $log)"
  fi
done
exit $failed
