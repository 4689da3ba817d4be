#!/usr/bin/env bash
# Times velorin-check --findings --deep against full decoding by mpg123 -t (Debian's mpg123, which
# decodes every frame to samples and discards them) on the same files, side by side in one
# hyperfine run, warm page cache, the same number of threads: velorin-check -j J against J mpg123
# processes (xargs -P J, one file each). Prints MB/s and MB/s per core.
#
#   bench/deep-bench.sh [--dir DIR] [--jobs J] [--runs N] [--seconds S] [--worst]
#
# DIR (default: ${TMPDIR:-/tmp}/velorin-deep-bench) receives, once, a clip of S seconds (default
# 300) of tones, attacks and noise, encoded by lame at CBR 128 and 320 kbit/s, VBR -V 2, CBR 64 at
# 22.05 kHz (MPEG-2) and by twolame at 192 kbit/s (Layer II): five files. velorin-check is
# build-rel/cli/velorin-check (cmake --build build-rel --target velorin-check) or VELORIN_CHECK.
# --worst times the deep check's worst case instead, on one thread: files of S seconds crafted so
# that every granule's big values run past its part2_3_length as codes of 15 with 13 linbits (284
# pairs of 36 bits), at 128 kbit/s 44.1 kHz and 32 kbit/s 48 kHz, against lame's CBR 128 file and a
# CBR 32 encode at 48 kHz (in DIR/worst), in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=${TMPDIR:-/tmp}/velorin-deep-bench
jobs=2
runs=5
seconds=300
worst=
while [ $# -gt 0 ]; do
  case $1 in
    --worst) worst=1; shift ;;
    --dir) dir=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh lame twolame mpg123 hyperfine python3
check=${VELORIN_CHECK:-$root/build-rel/cli/velorin-check}
[ -x "$check" ] || { echo "no $check: cmake --build build-rel --target velorin-check" >&2; exit 2; }

tree=$dir/tree
stamp="deep set 2, $seconds s"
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
  mkdir -p "$dir/worst"
  lame $q --resample 48 -b 32 "$dir/clip.wav" "$dir/worst/cbr32-48k.mp3"
  rm "$dir/clip.wav"
  echo "$stamp" >"$dir/stamp"
fi

if [ -n "$worst" ]; then
  # MPEG-1 Layer III stereo frames without CRC: side information with main_data_begin 0 and four
  # granules of big_values 288, long blocks, no scale factors, part2_3_length a quarter of the main
  # data each; regions 0 and 1 of 4 lines each in book 0 (no bits), region 2 the other 284 lines in
  # book 23 (book 16, 13 linbits). The main data is one run of pairs (15, 15) coded as book 16's
  # word 00000011, 13 linbits of ones and a sign, so that a walk that does not stop at a granule's
  # end takes all 284 pairs of region 2, 10224 bits.
  python3 - "$dir/worst" "$seconds" <<'PY'
import sys
out, seconds = sys.argv[1], int(sys.argv[2])
pair = "00000011" + ("1" * 13 + "1") * 2
for name, rate, byte2, length in (("crafted-128.mp3", 44100, 0x90, 417), ("crafted-32-48k.mp3", 48000, 0x14, 96)):
    main = length - 4 - 32
    side = "0" * 9 + "000" + "0000" * 2
    granule = (format(main * 8 // 4, "012b") + format(288, "09b") + format(210, "08b") + "0000" + "0"
               + format(0, "05b") * 2 + format(23, "05b") + format(0, "04b") + format(0, "03b") + "000")
    side += granule * 4
    bits = (pair * (main * 8 // len(pair) + 1))[: main * 8]
    frame = bytes([0xFF, 0xFB, byte2, 0x00]) + int(side, 2).to_bytes(32, "big") + int(bits, 2).to_bytes(main, "big")
    with open(f"{out}/{name}", "wb") as f:
        f.write(frame * (seconds * rate // 1152))
PY
  source bench/busy-check.sh
  warn_if_cpus_busy
  results=$(mktemp -d)
  trap 'rm -rf "$results"' EXIT
  set -- "$tree/cbr128.mp3" "$dir/worst/crafted-128.mp3" "$dir/worst/cbr32-48k.mp3" "$dir/worst/crafted-32-48k.mp3"
  cat "$@" >/dev/null
  # Each file named as often as makes some 50 MB a run, so that the process's start counts little.
  commands=()
  bytes=()
  for f in "$@"; do
    size=$(stat -c %s "$f")
    reps=$(((50000000 + size - 1) / size))
    commands+=(-n "$(basename "$f") x $reps" "'$check' --findings --deep -j 1 --quiet $(printf "'%s' " $(yes "$f" | head -n "$reps")) >/dev/null")
    bytes+=($((size * reps)))
  done
  # The crafted files are damaged: velorin-check exits 1 on them.
  hyperfine -i --warmup 2 --runs "$runs" --style basic --export-json "$results/times.json" "${commands[@]}"
  python3 - "$results/times.json" "${bytes[@]}" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
sizes = [int(b) for b in sys.argv[2:]]
# Wall time (median) and CPU time (user + system, mean: what other work on the machine spoils less).
wall = [c["median"] for c in r]
cpu = [c["user"] + c["system"] for c in r]
print()
print("| file | MB | median [s] | MB/s | CPU [s] | MB/s of CPU | time per byte / real encode (wall, CPU) |")
print("|---|---:|---:|---:|---:|---:|---:|")
def ratio(t, i):
    real = i - i % 2
    return (t[i] / sizes[i]) / (t[real] / sizes[real])
for i, c in enumerate(r):
    mb = sizes[i] / 1e6
    print(f"| {c['command']} | {mb:.1f} | {wall[i]:.3f} | {mb / wall[i]:.0f} | {cpu[i]:.3f} | {mb / cpu[i]:.0f} "
          f"| {ratio(wall, i):.2f}, {ratio(cpu, i):.2f} |")
worst = max(ratio(cpu, i) for i in (1, 3))
print(f"\ncrafted / real encode, CPU time per byte: {worst:.2f} at worst (goal <= 3) {'met' if worst <= 3 else 'MISSED'}")
PY
  exit 0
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
