#!/usr/bin/env bash
# Builds window_bench and velorin-check (Release, build-wb/), writes a tree of MP3 files once and
# runs the window benchmark over it with the offscreen platform. Arguments after the options go
# to window_bench (e.g. --rounds 9 --cold).
#
#   bench/window-bench.sh [--dir DIR] [--many] [window_bench options]
#
# DIR (default /tmp/velorin-window-bench) receives src/ (raw PCM, encodes) and tree/: 18 tracks of
# 3 minutes (4 to 7 MB, CBR 320 with tags, VBR V2 with tags, CBR 192) and three long streams of
# 100, 200 and 300 MB, each a 60 s CBR 320 encode without Xing frame repeated, as one file with
# whole frames throughout. With --many the runs go over many/ instead: 40,000 files of about 4 KB
# in 40 directories, a quarter each intact, with a gap, with an ID3v1 tag and cut short, where the
# window's work per row counts rather than the walk. Each tree is reused when it is complete.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=/tmp/velorin-window-bench
many=0
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --many) many=1; shift ;;
    *) break ;;
  esac
done

scripts/ensure-packages.sh lame python3

src=$dir/src
tree=$dir/tree
if [ "$many" = 1 ]; then
  tree=$dir/many
  python3 bench/corpus_tool.py small-tree "$tree" window
elif [ ! -f "$dir/complete" ]; then
  mkdir -p "$src"
  python3 bench/corpus_tool.py segments "$src" 3 20
  cat "$src"/seg-0{0,1,2}.raw >"$src/clip60.raw"
  cat "$src/clip60.raw" "$src/clip60.raw" "$src/clip60.raw" >"$src/clip180.raw"
  raw=(-r -s 44.1 --bitwidth 16 --signed --little-endian -q 5 --quiet)
  tags=(--tt "Window bench" --ta "Velorin" --tl "Large files" --ty 2026 --add-id3v2)
  lame "${raw[@]}" -b 320 "${tags[@]}" "$src/clip180.raw" "$src/cbr320.mp3"
  lame "${raw[@]}" -V 2 "${tags[@]}" "$src/clip180.raw" "$src/vbr2.mp3"
  lame "${raw[@]}" -b 192 "$src/clip180.raw" "$src/cbr192.mp3"
  # No Xing frame: its byte count would end the audio after the first copy.
  lame "${raw[@]}" -b 320 -t "$src/clip60.raw" "$src/long320.mp3"

  rm -rf "$tree"
  mkdir -p "$tree/A Album" "$tree/B Album" "$tree/C Long" "$tree/D Longer" "$tree/E Album"
  for i in 1 2 3 4 5 6; do
    cp "$src/cbr320.mp3" "$tree/A Album/0$i Track.mp3"
    cp "$src/vbr2.mp3" "$tree/B Album/0$i Track.mp3"
    cp "$src/cbr192.mp3" "$tree/E Album/0$i Track.mp3"
  done
  repeat() { # COPIES TARGET
    local n
    : >"$2"
    for ((n = 0; n < $1; n++)); do cat "$src/long320.mp3" >>"$2"; done
  }
  repeat 42 "$tree/C Long/100 MB.mp3"
  repeat 84 "$tree/C Long/200 MB.mp3"
  repeat 125 "$tree/D Longer/300 MB.mp3"
  touch "$dir/complete"
fi
echo "tree: $tree: $(find "$tree" -type f -name "*.mp3" | wc -l) files, $(du -sm "$tree" | cut -f1) MiB" >&2

build=$root/build-wb
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF >/dev/null
cmake --build "$build" --target window_bench velorin-check

source bench/busy-check.sh
warn_if_cpus_busy

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec "$build/bench/window_bench" \
  --check "$build/cli/velorin-check" "$@" "$tree"
