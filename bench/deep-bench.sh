#!/usr/bin/env bash
# Times velorin-check --findings --deep against full decoding by mpg123 -t (Debian's mpg123, which
# decodes every frame to samples and discards them) on the same files, side by side in one
# hyperfine run, warm page cache, the same number of threads: velorin-check -j J against J mpg123
# processes (xargs -P J, one file each). Prints MB/s and MB/s per core.
#
#   bench/deep-bench.sh [--dir DIR] [--jobs J] [--runs N] [--seconds S]
#
# DIR (default: ${TMPDIR:-/tmp}/velorin-deep-bench) receives, once, a clip of S seconds (default
# 300) of tones, attacks and noise, encoded by lame at CBR 128 and 320 kbit/s, VBR -V 2, CBR 64 at
# 22.05 kHz (MPEG-2) and by twolame at 192 kbit/s (Layer II): five files. velorin-check is
# build-rel/cli/velorin-check (cmake --build build-rel --target velorin-check) or VELORIN_CHECK.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=${TMPDIR:-/tmp}/velorin-deep-bench
jobs=2
runs=5
seconds=300
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh lame twolame mpg123 hyperfine python3
check=${VELORIN_CHECK:-$root/build-rel/cli/velorin-check}
[ -x "$check" ] || { echo "no $check: cmake --build build-rel --target velorin-check" >&2; exit 2; }

tree=$dir/tree
stamp="deep set 1, $seconds s"
if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$dir"
  mkdir -p "$tree"
  echo "encoding a $seconds s clip into $tree" >&2
  python3 - "$dir/clip.wav" "$seconds" <<'PY'
import math, random, struct, sys, wave
random.seed(1)
path, seconds, rate = sys.argv[1], int(sys.argv[2]), 44100
w = wave.open(path, "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
block = bytearray()
for i in range(rate * 4):  # four seconds, repeated: chords, a decaying attack each second, noise
    t = i / rate
    env = math.exp(-3 * (t % 1.0))
    v = 0.25 * math.sin(2 * math.pi * 220 * t) + 0.15 * math.sin(2 * math.pi * 1318 * t) \
        + 0.1 * math.sin(2 * math.pi * 5274 * t) + 0.3 * env * (random.random() - 0.5) \
        + 0.03 * (random.random() - 0.5)
    l = int(max(-1, min(1, v)) * 32000)
    r = int(max(-1, min(1, 0.8 * v + 0.05 * (random.random() - 0.5))) * 32000)
    block += struct.pack("<hh", l, r)
for _ in range(seconds // 4):
    w.writeframes(bytes(block))
w.close()
PY
  q="--quiet --noreplaygain"
  lame $q -b 128 "$dir/clip.wav" "$tree/cbr128.mp3"
  lame $q -b 320 "$dir/clip.wav" "$tree/cbr320.mp3"
  lame $q -V 2 "$dir/clip.wav" "$tree/vbr-v2.mp3"
  lame $q --resample 22.05 -b 64 "$dir/clip.wav" "$tree/mpeg2-64.mp3"
  twolame --quiet -b 192 "$dir/clip.wav" "$tree/layer2-192.mp3"
  rm "$dir/clip.wav"
  echo "$stamp" >"$dir/stamp"
fi

files=$(find "$tree" -type f -name '*.mp3' | wc -l)
bytes=$(find "$tree" -type f -name '*.mp3' -printf '%s\n' | awk '{s += $1} END {print s}')
echo "$files files, $bytes bytes in $tree; $jobs threads; $(nproc) cores; load: $(uptime | sed 's/.*load average: //')"
# Both must find every file intact: velorin-check without a problem finding, mpg123 without error.
if "$check" --findings --deep --quiet "$tree" | grep -q .; then
  echo "velorin-check --findings --deep reports problems in the intact files" >&2
  exit 1
fi
find "$tree" -name '*.mp3' -print0 | xargs -0 -n 1 mpg123 -q -t

source bench/busy-check.sh
warn_if_cpus_busy
cat "$tree"/*.mp3 >/dev/null
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$results/times.json" \
  -n "velorin-check --findings --deep -j $jobs" "'$check' --findings --deep -j $jobs --quiet '$tree' >/dev/null" \
  -n "mpg123 -t, $jobs processes" "find '$tree' -name '*.mp3' -print0 | xargs -0 -n 1 -P $jobs mpg123 -q -t" \
  -n "velorin-check --findings -j $jobs" "'$check' --findings -j $jobs --quiet '$tree' >/dev/null"
python3 - "$results/times.json" "$bytes" "$jobs" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
size, jobs = int(sys.argv[2]), int(sys.argv[3])
print()
print("| command | median [s] | min [s] | MB/s | MB/s per core | time / deep |")
print("|---|---:|---:|---:|---:|---:|")
deep = r[0]["median"]
for c in r:
    mbs = size / 1e6 / c["median"]
    print(f"| {c['command']} | {c['median']:.3f} | {c['min']:.3f} | {mbs:.0f} | {mbs / jobs:.0f} | {c['median'] / deep:.2f} |")
ratio = r[1]["median"] / deep
print(f"\nmpg123 -t / velorin-check --deep: {ratio:.1f} (goal >= 5) {'met' if ratio >= 5 else 'MISSED'}")
per_core = size / 1e6 / deep / jobs
print(f"velorin-check --deep per core: {per_core:.0f} MB/s (aim > 250) {'met' if per_core > 250 else 'MISSED'}")
PY
