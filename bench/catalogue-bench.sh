#!/usr/bin/env bash
# What the catalogue of audio checksums costs, warm page cache:
#  - a full check with --catalogue against the same check without it, over a tree of lame encodes
#    (CBR 128, CBR 320 and VBR -V 2 of a 3-minute clip, 24 copies each: 72 files, about 330 MB);
#  - --changed over 100,000 unchanged tiny files (a few frames each) against a listing of them
#    (find with each file's size, time and inode), and its peak memory.
#
#   bench/catalogue-bench.sh [--runs N] [--warmup N]
#
# The trees are built once into ${TMPDIR:-/tmp}/velorin-catalogue-bench/ and reused. velorin-check
# is built with ./run.sh; VELORIN_CHECK=path uses another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
warmup=2
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh lame python3 hyperfine time

check=${VELORIN_CHECK:-$root/build-release/cli/velorin-check}
if [ -z "${VELORIN_CHECK:-}" ]; then
  ./run.sh --help >/dev/null 2>&1 || true
fi
[ -x "$check" ] || { echo "error: $check does not exist" >&2; exit 1; }

base=${TMPDIR:-/tmp}/velorin-catalogue-bench
encodes=$base/encodes-24
many=$base/many
mkdir -p "$base"

if [ ! -e "$encodes/.complete" ]; then
  rm -rf "$encodes"
  mkdir -p "$encodes"
  # The sine mixes of the encoder tests, 3 minutes, 16-bit stereo at 44.1 kHz.
  python3 - "$encodes/clip.wav" <<'EOF'
import math, random, struct, sys
rate, seconds = 44100, 180
n = rate * seconds
random.seed(42)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + n * 4) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" + struct.pack("<I", n * 4))
    w = 2 * math.pi / rate
    out = bytearray()
    for i in range(n):
        l = 8000 * math.sin(w * 440 * i) + 4000 * math.sin(w * 660 * i) + random.uniform(-300, 300)
        r = 7000 * math.sin(w * 550 * i) + 3000 * math.sin(w * 1320 * i) + random.uniform(-300, 300)
        out += struct.pack("<hh", int(l), int(r))
        if len(out) >= 1 << 20:
            f.write(out)
            out = bytearray()
    f.write(out)
EOF
  for kind in "cbr128:-b 128" "cbr320:-b 320" "vbr2:-V 2 --tt Title --add-id3v2"; do
    name=${kind%%:*}
    # shellcheck disable=SC2086
    lame --quiet ${kind#*:} "$encodes/clip.wav" "$encodes/$name.mp3"
    for copy in $(seq 1 24); do
      mkdir -p "$encodes/album $copy"
      cp "$encodes/$name.mp3" "$encodes/album $copy/$name.mp3"
    done
    rm "$encodes/$name.mp3"
  done
  rm "$encodes/clip.wav"
  touch "$encodes/.complete"
fi

if [ ! -e "$many/.complete" ]; then
  rm -rf "$many"
  python3 - "$many" <<'EOF'
import os, sys
tree = sys.argv[1]
header = bytes([0xFF, 0xFB, 0x90, 0x64])  # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes
for d in range(100):
    directory = os.path.join(tree, "album %03d" % d)
    os.makedirs(directory)
    for f in range(1000):
        with open(os.path.join(directory, "track %04d.mp3" % f), "wb") as out:
            out.write((header + bytes([(d + f) % 251]) * 413) * 9)
open(os.path.join(tree, ".complete"), "w").close()
EOF
fi

source bench/busy-check.sh
warn_if_cpus_busy

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$(find "$encodes" -name '*.mp3' | wc -l)
bytes=$(find "$encodes" -name '*.mp3' -printf '%s\n' | awk '{s += $1} END {print s}')
echo "encodes: $files files, $bytes bytes; many: 100,000 files" >&2

# The catalogues are filled before anything is timed, so every timed run updates known files.
"$check" -j 1 --quiet --catalogue="$work/encodes.sqlite" "$encodes" >/dev/null
"$check" -j 1 --quiet --catalogue="$work/many.sqlite" "$many" >/dev/null
cmp <("$check" -j 1 --quiet "$encodes") <("$check" -j 1 --quiet --catalogue="$work/encodes.sqlite" "$encodes") ||
  { echo "error: the report differs with --catalogue" >&2; exit 1; }
cmp <("$check" -j 1 --quiet "$many") <("$check" -j 1 --quiet --catalogue="$work/many.sqlite" --changed "$many") ||
  { echo "error: --changed does not report what a full check does" >&2; exit 1; }

find "$encodes" "$many" -type f -exec cat {} + >/dev/null
hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$work/encodes.json" --style basic \
  -n "check -j 1" "$check -j 1 --quiet $encodes" \
  -n "check -j 1 --catalogue" "$check -j 1 --quiet --catalogue=$work/encodes.sqlite $encodes" \
  -n "check -j 2" "$check -j 2 --quiet $encodes" \
  -n "check -j 2 --catalogue" "$check -j 2 --quiet --catalogue=$work/encodes.sqlite $encodes" >&2
hyperfine --warmup "$warmup" --runs "$runs" --export-json "$work/many.json" --style basic \
  -n "listing (find)" "find '$many' -name '*.mp3' -printf '%s %T@ %i %p\n' >/dev/null" \
  -n "check --catalogue --changed" "'$check' -j 1 --quiet --catalogue='$work/many.sqlite' --changed '$many' >/dev/null" \
  -n "check (full, no catalogue)" "'$check' -j 1 --quiet '$many' >/dev/null" >&2
/usr/bin/time -f '%M' -o "$work/rss" "$check" -j 1 --quiet --catalogue="$work/many.sqlite" --changed "$many" >/dev/null
catalogue_size=$(stat -c %s "$work/many.sqlite")

python3 - "$work" "$(tail -n 1 "$work/rss")" "$catalogue_size" <<'EOF'
import json, os, sys
work, rss_kib, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def load(name):
    return {r["command"]: r for r in json.load(open(os.path.join(work, name)))["results"]}
enc, many = load("encodes.json"), load("many.json")
def row(results, name, base):
    r = results[name]
    print("| %-30s | %8.3f s | %8.3f s | %5.2f |" % (name, r["median"], r["min"], r["median"] / results[base]["median"]))
print("| %-30s | %10s | %10s | %5s |" % ("", "median", "min", "ratio"))
print("|%s|%s|%s|%s|" % ("-" * 32, "-" * 12, "-" * 12, "-" * 7))
row(enc, "check -j 1", "check -j 1")
row(enc, "check -j 1 --catalogue", "check -j 1")
row(enc, "check -j 2", "check -j 2")
row(enc, "check -j 2 --catalogue", "check -j 2")
row(many, "listing (find)", "listing (find)")
row(many, "check --catalogue --changed", "listing (find)")
row(many, "check (full, no catalogue)", "listing (find)")
print()
print("--catalogue / without: %.2fx with -j 1, %.2fx with -j 2 (goal <= 1.15x)" % (
    enc["check -j 1 --catalogue"]["median"] / enc["check -j 1"]["median"],
    enc["check -j 2 --catalogue"]["median"] / enc["check -j 2"]["median"]))
print("--changed over 100,000 unchanged files / listing: %.2fx (goal <= 2x); peak memory %.1f MiB (goal < 100 MiB); catalogue %.1f MB" % (
    many["check --catalogue --changed"]["median"] / many["listing (find)"]["median"], rss_kib / 1024, size / 1e6))
EOF
