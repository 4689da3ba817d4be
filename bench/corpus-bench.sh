#!/usr/bin/env bash
# Times velorin-check over a deterministic corpus of about 290 lame encodes (about 1.5 GB, some of
# them damaged) against the peers mp3val and mp3check in checking mode and against cat, all with
# a warm page cache, measures peak memory, prints a table and writes it into bench/README.md.
#
#   bench/corpus-bench.sh [--runs N] [--warmup N] [--corpus-only] [--no-readme]
#
# The corpus is built once into bench/corpus/ (git-ignored; 5 to 10 minutes on 2 cores) and
# reused. velorin-check is built with ./run.sh; VELORIN_CHECK=path uses another binary. When it
# does not exist, only the peers and cat are timed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
warmup=2
corpus_only=0
update_readme=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --corpus-only) corpus_only=1; shift ;;
    --no-readme) update_readme=0; shift ;;
    *) sed -n '2,10p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh lame python3 hyperfine mp3val mp3check time

corpus=$root/bench/corpus
tree=$corpus/tree
python3 bench/corpus_tool.py build "$corpus" 2
files=$(find "$tree" -type f -name '*.mp3' | wc -l)
bytes=$(find "$tree" -type f -name '*.mp3' -printf '%s\n' | awk '{s += $1} END {print s}')
damaged=$(awk -F'\t' 'NR > 1 && $3 != "intact"' "$corpus/manifest.tsv" | wc -l)
echo "corpus: $tree: $files files, $bytes bytes, $damaged damaged copies" >&2
[ "$corpus_only" -eq 1 ] && exit 0

check=${VELORIN_CHECK:-$root/build-release/cli/velorin-check}
if [ -z "${VELORIN_CHECK:-}" ]; then
  buildlog=$(mktemp)
  if ! ./run.sh >"$buildlog" 2>&1; then
    echo "note: ./run.sh failed to build; its output:" >&2
    grep -E -m 20 'error|FAILED' "$buildlog" >&2 || tail -n 20 "$buildlog" >&2
  fi
  rm -f "$buildlog"
fi
have_check=0
if [ -x "$check" ]; then
  have_check=1
else
  echo "note: $check does not exist; timing only the peers and cat" >&2
fi

source bench/busy-check.sh
warn_if_cpus_busy

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# One run to see that the checker does its job: exit 1 because of the damaged copies.
if [ "$have_check" -eq 1 ]; then
  set +e
  "$check" -j 2 --quiet "$tree" >"$results/report.tsv"
  status=$?
  set -e
  echo "velorin-check -j 2: exit status $status (1 expected), $(wc -l <"$results/report.tsv") report lines" >&2
  printf '%s\n' "$status" >"$results/status"
fi

# Every command runs in a shell with its output discarded; hyperfine subtracts the shell's own
# start-up time. -i: all of them exit non-zero because of the damaged files.
names=()
commands=()
if [ "$have_check" -eq 1 ]; then
  names+=("velorin-check -j 1" "velorin-check -j 2")
  commands+=("'$check' -j 1 --quiet '$tree' >/dev/null" "'$check' -j 2 --quiet '$tree' >/dev/null")
fi
names+=("mp3val" "mp3check" "cat")
commands+=(
  "find '$tree' -type f -name '*.mp3' -exec mp3val {} + >/dev/null"
  "mp3check -e -B -S -G -s -3 -r '$tree' >/dev/null"
  "find '$tree' -type f -name '*.mp3' -exec cat {} + >/dev/null"
)
args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
# Read everything once so that the first warm-up already finds the page cache filled.
find "$tree" -type f -name '*.mp3' -exec cat {} + >/dev/null
hyperfine -i --warmup "$warmup" --runs "$runs" --export-json "$results/times.json" --style basic "${args[@]}"

# Peak memory (maximum resident set size) of one run of each command.
for i in "${!names[@]}"; do
  /usr/bin/time -f '%M' -o "$results/rss.$i" sh -c "${commands[$i]}" || true
  tail -n 1 "$results/rss.$i" >"$results/rss.$i.kb"
done

python3 - "$results" "$root/bench/README.md" "$update_readme" "$files" "$bytes" "$damaged" "${names[@]}" <<'EOF'
import json, os, platform, subprocess, sys, time

results, readme, update, files, total, damaged = sys.argv[1:7]
names = sys.argv[7:]
files, total, damaged = int(files), int(total), int(damaged)
times = {r["command"]: r for r in json.load(open(os.path.join(results, "times.json")))["results"]}
rss = {}
for i, name in enumerate(names):
    try:
        rss[name] = int(open(os.path.join(results, "rss.%d.kb" % i)).read().split()[-1])
    except (OSError, ValueError, IndexError):
        rss[name] = None

def cpu():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()

base = times.get("velorin-check -j 2")
lines = []
lines.append("Corpus: %d files (%d damaged copies), %.2f GB; %s, %d cores; %s." %
             (files, damaged, total / 1e9, cpu(), os.cpu_count(), time.strftime("%Y-%m-%d")))
lines.append("Warm page cache; mean ± σ of hyperfine runs; MB = 10^6 bytes.")
lines.append("")
lines.append("| command | mean ± σ [s] | min [s] | throughput [MB/s] | time / velorin-check -j 2 | peak RSS [MB] |")
lines.append("|---|---:|---:|---:|---:|---:|")
for name in names:
    r = times[name]
    ratio = "%.1f" % (r["mean"] / base["mean"]) if base else "-"
    mem = "%.1f" % (rss[name] / 1024) if rss[name] is not None else "-"
    lines.append("| %s | %.3f ± %.3f | %.3f | %.0f | %s | %s |" %
                 (name, r["mean"], r["stddev"], r["min"], total / 1e6 / r["mean"], ratio, mem))
lines.append("")
if base:
    one = times["velorin-check -j 1"]
    def goal(text, value, target, larger=True):
        ok = value >= target if larger else value <= target
        lines.append("- %s: %.1f (goal %s %g) %s" % (text, value, ">=" if larger else "<=", target,
                                                    "met" if ok else "NOT met"))
    for peer in ("mp3val", "mp3check"):
        goal("%s / velorin-check -j 2" % peer, times[peer]["mean"] / base["mean"], 8)
    for peer in ("mp3val", "mp3check"):
        goal("%s / velorin-check -j 1" % peer, times[peer]["mean"] / one["mean"], 4)
    for name in ("velorin-check -j 1", "velorin-check -j 2"):
        if rss[name] is not None:
            goal("peak memory of %s [MB]" % name, rss[name] / 1024, 50, larger=False)
    status = open(os.path.join(results, "status")).read().strip()
    lines.append("- velorin-check exit status on this corpus: %s (1 expected: it holds damaged files)" % status)
table = "\n".join(lines)
print()
print(table)

if update == "1" and base:
    text = open(readme, encoding="utf-8").read()
    begin, end = "<!-- corpus-bench results begin -->", "<!-- corpus-bench results end -->"
    if begin in text and end in text:
        head, rest = text.split(begin, 1)
        tail = rest.split(end, 1)[1]
        open(readme, "w", encoding="utf-8").write(head + begin + "\n" + table + "\n" + end + tail)
        print("\nwritten into %s" % readme)
    else:
        print("\n%s has no results markers; not updated" % readme, file=sys.stderr)
EOF
