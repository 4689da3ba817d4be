#!/usr/bin/env bash
# Times velorin-check -j 1 and -j 2 over 100,000 small MP3 files (about 4 KB each, a few frames)
# with a warm page cache, measures its peak memory on 25,000, 50,000 and 100,000 of them, counts
# its system calls per file on a small tree, prints the figures and writes them into
# bench/README.md.
#
#   bench/many-files-bench.sh [--runs N] [--warmup N] [--baseline PATH] [--no-readme]
#
# The tree is built once into ${TMPDIR:-/tmp}/velorin-many-files/ and reused. velorin-check is
# built with ./run.sh; VELORIN_CHECK=path uses another binary. --baseline times a second binary
# (an older build, say) alongside.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
warmup=2
baseline=
update_readme=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --no-readme) update_readme=0; shift ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh python3 hyperfine time strace

# 100 directories of 1,000 files in three parts, so that one run covers 25,000, 50,000 or all:
# h1/q1 (25 directories), h1/q2 (25), h2 (50).
tree=${TMPDIR:-/tmp}/velorin-many-files
python3 bench/corpus_tool.py small-tree "$tree" parts

check=${VELORIN_CHECK:-$root/build-release/cli/velorin-check}
if [ -z "${VELORIN_CHECK:-}" ]; then
  buildlog=$(mktemp)
  if ! ./run.sh --help >"$buildlog" 2>&1; then
    grep -E -m 20 'error|FAILED' "$buildlog" >&2 || tail -n 20 "$buildlog" >&2
  fi
  rm -f "$buildlog"
fi
[ -x "$check" ] || { echo "error: $check does not exist" >&2; exit 1; }

source bench/busy-check.sh
warn_if_cpus_busy

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# -j 2 must report what -j 1 does, byte for byte.
set +e
"$check" -j 1 --quiet "$tree" >"$results/j1.tsv"
status=$?
"$check" -j 2 --quiet "$tree" >"$results/j2.tsv"
set -e
cmp -s "$results/j1.tsv" "$results/j2.tsv" && same=yes || same=no
echo "exit status $status (1 expected: a quarter of the files are cut short), $(wc -l <"$results/j1.tsv") report lines; -j 2 report identical to -j 1: $same" >&2

names=("velorin-check -j 1" "velorin-check -j 2")
commands=("'$check' -j 1 --quiet '$tree' >/dev/null" "'$check' -j 2 --quiet '$tree' >/dev/null")
if [ -n "$baseline" ]; then
  names+=("baseline -j 1" "baseline -j 2")
  commands+=("'$baseline' -j 1 --quiet '$tree' >/dev/null" "'$baseline' -j 2 --quiet '$tree' >/dev/null")
fi
args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
find "$tree" -type f -name '*.mp3' -exec cat {} + >/dev/null
hyperfine -i --warmup "$warmup" --runs "$runs" --export-json "$results/times.json" --style basic "${args[@]}"

# Peak memory (maximum resident set size, KiB) by the number of rows.
for j in 1 2; do
  for dir in h1/q1 h1 .; do
    /usr/bin/time -f '%M' -o "$results/rss" "$check" -j "$j" --quiet "$tree/$dir" >/dev/null || true
    printf '%s %s %s\n' "$j" "$dir" "$(tail -n 1 "$results/rss")" >>"$results/rss.txt"
  done
done

# System calls per file: one album of 1,000 files, -j 1, every thread followed.
strace -c -f -o "$results/strace.txt" "$check" -j 1 --quiet "$tree/h1/q1/album 000" >/dev/null || true
if [ -n "$baseline" ]; then
  strace -c -f -o "$results/strace-baseline.txt" "$baseline" -j 1 --quiet "$tree/h1/q1/album 000" >/dev/null || true
fi

python3 - "$results" "$root/bench/README.md" "$update_readme" "$same" "${names[@]}" <<'EOF'
import json, os, platform, re, subprocess, sys, time

results, readme, update, same = sys.argv[1:5]
names = sys.argv[5:]
times = {r["command"]: r for r in json.load(open(os.path.join(results, "times.json")))["results"]}
rows = {"h1/q1": 25000, "h1": 50000, ".": 100000}
rss = {}
for line in open(os.path.join(results, "rss.txt")):
    j, d, kb = line.split()
    rss[(int(j), rows[d])] = int(kb) * 1024 / 1e6
def syscalls(name):
    calls = {}
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return None
    for line in open(path):
        fields = line.split()
        if len(fields) >= 5 and fields[-1].isidentifier() and fields[3].isdigit():
            calls[fields[-1]] = int(fields[3])
    return calls
try:
    cpu = re.search(r"model name\s*:\s*(.*)", open("/proc/cpuinfo").read()).group(1).split(" Processor")[0]
except (OSError, AttributeError):
    cpu = platform.processor() or "unknown CPU"
cores = os.cpu_count()

out = []
out.append("Tree: 100,000 files of 3.7 to 4.0 KB (9 or 10 frames; a quarter each intact, with a gap, with an")
out.append("ID3v1 tag, cut short) in 100 directories; %s, %d cores; %s." % (cpu, cores, time.strftime("%Y-%m-%d")))
out.append("Warm page cache; hyperfine runs; ratios of medians, which a moment of other work on the")
out.append("machine moves least; MB = 10^6 bytes.")
out.append("")
out.append("| command | mean ± σ [s] | median [s] | min [s] | µs per file | time / velorin-check -j 1 |")
out.append("|---|---:|---:|---:|---:|---:|")
base = times["velorin-check -j 1"]["median"]
for name in names:
    t = times[name]
    out.append("| %s | %.3f ± %.3f | %.3f | %.3f | %.1f | %.2f |" % (
        name, t["mean"], t["stddev"], t["median"], t["min"], t["median"] / 100000 * 1e6, t["median"] / base))
out.append("")
out.append("Peak memory (maximum resident set size) by rows:")
out.append("")
out.append("| rows | -j 1 [MB] | -j 2 [MB] |")
out.append("|---:|---:|---:|")
for n in (25000, 50000, 100000):
    out.append("| %d | %.1f | %.1f |" % (n, rss[(1, n)], rss[(2, n)]))
slope = (rss[(1, 100000)] - rss[(1, 25000)]) / 75000 * 1e6
out.append("")
out.append("Growth from 25,000 to 100,000 rows: %.0f bytes per row (-j 1)." % slope)
out.append("")
out.append("System calls per file (strace -c -f, -j 1, one directory of 1,000 files; `newfstatat` counts")
out.append("the listing's look-up by name and the `fstat` of the open file):")
out.append("")
out.append("| build | openat | newfstatat | pread64 | fadvise64 | close | all |")
out.append("|---|---:|---:|---:|---:|---:|---:|")
for label, name in (("velorin-check", "strace.txt"), ("baseline", "strace-baseline.txt")):
    calls = syscalls(name)
    if calls is None:
        continue
    out.append("| %s | %s | %.2f |" % (label, " | ".join("%.2f" % (calls.get(c, 0) / 1000) for c in
                                        ("openat", "newfstatat", "pread64", "fadvise64", "close")),
                                    calls.get("total", 0) / 1000))
out.append("")
ratio = times["velorin-check -j 2"]["median"] / base
peak = max(rss[(1, 100000)], rss[(2, 100000)])
out.append("- -j 2 / -j 1: %.2f (goal <= 0.7) %s" % (ratio, "met" if ratio <= 0.7 else "NOT met"))
out.append("- peak memory for 100,000 files [MB]: %.1f (goal < 64) %s" % (peak, "met" if peak < 64 else "NOT met"))
out.append("- -j 2 report byte for byte that of -j 1: %s" % same)
table = "\n".join(out)
print(table)

if update == "1":
    begin, end = "<!-- many-files-bench results begin -->", "<!-- many-files-bench results end -->"
    text = open(readme).read()
    if begin in text and end in text:
        text = text[:text.index(begin) + len(begin)] + "\n" + table + "\n" + text[text.index(end):]
        open(readme, "w").write(text)
        print("bench/README.md updated", file=sys.stderr)
    else:
        print("bench/README.md has no markers for these results; not updated", file=sys.stderr)
EOF
