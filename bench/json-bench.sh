#!/usr/bin/env bash
# Times velorin-check --json against the TAB report (and --json --findings against the findings
# lines) on the corpus of corpus-bench.sh, warm page cache, in interleaved rounds, wall and CPU
# time, prints a table and writes it into bench/README.md. Goal: JSON at most 1.1 x the time of
# the text it replaces.
#
#   bench/json-bench.sh [--runs N] [--warmup N] [--no-readme]
#
# The corpus is built (or reused) in bench/corpus/ as corpus-bench.sh does. velorin-check is built
# with ./run.sh; VELORIN_CHECK=path uses another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=10
warmup=2
update_readme=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --no-readme) update_readme=0; shift ;;
    *) sed -n '2,9p' "$0" >&2; exit 2 ;;
  esac
done

scripts/ensure-packages.sh lame python3

corpus=$root/bench/corpus
tree=$corpus/tree
python3 bench/corpus_tool.py build "$corpus" 2
files=$(find "$tree" -type f -name '*.mp3' | wc -l)
bytes=$(find "$tree" -type f -name '*.mp3' -printf '%s\n' | awk '{s += $1} END {print s}')

check=${VELORIN_CHECK:-$root/build-release/cli/velorin-check}
[ -n "${VELORIN_CHECK:-}" ] || ./run.sh >/dev/null
[ -x "$check" ] || { echo "no velorin-check at $check" >&2; exit 1; }

source bench/busy-check.sh
warn_if_cpus_busy

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The JSON is what it should be before it is timed: a line per report line, each an object.
"$check" -j 2 --quiet "$tree" >"$results/report.tsv" || true
"$check" -j 2 --quiet --json "$tree" >"$results/report.jsonl" || true
python3 - "$results/report.tsv" "$results/report.jsonl" <<'EOF_CHECK'
import json, sys
tsv = open(sys.argv[1], "rb").read().split(b"\r\n")[:-1]
lines = open(sys.argv[2], "rb").read().split(b"\n")[:-1]
assert len(tsv) == len(lines), "%d JSON lines for %d report lines" % (len(lines), len(tsv))
for line in lines:
    assert isinstance(json.loads(line), dict)
EOF_CHECK

find "$tree" -type f -name '*.mp3' -exec cat {} + >/dev/null
python3 - "$check" "$tree" "$runs" "$warmup" "$root/bench/README.md" "$update_readme" "$files" "$bytes" <<'EOF_TABLE'
import os, platform, resource, statistics, subprocess, sys, time

check, tree, runs, warmup, readme, update, files, total = sys.argv[1:9]
runs, warmup = int(runs), int(warmup)
# Pairs of the text and the JSON that replaces it.
pairs = [(("report -j 1", ["-j", "1"]), ("json -j 1", ["-j", "1", "--json"])),
         (("report -j 2", ["-j", "2"]), ("json -j 2", ["-j", "2", "--json"])),
         (("findings -j 2", ["-j", "2", "--findings"]), ("json findings -j 2", ["-j", "2", "--json", "--findings"]))]
commands = [c for pair in pairs for c in pair]
wall = {name: [] for name, _ in commands}
cpu_time = {name: [] for name, _ in commands}
# In rounds of one run of each, so that a slow moment of the machine affects all of them alike.
for round_ in range(warmup + runs):
    for name, args in commands:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run([check, "--quiet"] + args + [tree], stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if round_ >= warmup:
            wall[name].append(elapsed)
            cpu_time[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)

def cpu():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()

lines = ["Corpus: %s files, %.2f GB; %s, %d cores; %s. Warm page cache; medians of %d rounds; CPU = user + system." %
         (files, int(total) / 1e9, cpu(), os.cpu_count(), time.strftime("%Y-%m-%d"), runs), "",
         "| text | wall [s] | CPU [s] | JSON | wall [s] | CPU [s] | JSON / text (wall) | JSON / text (CPU) |",
         "|---|---:|---:|---|---:|---:|---:|---:|"]
goals = []
for (text, _), (json_name, _) in pairs:
    wa, wb = statistics.median(wall[text]), statistics.median(wall[json_name])
    ca, cb = statistics.median(cpu_time[text]), statistics.median(cpu_time[json_name])
    lines.append("| %s | %.3f | %.3f | %s | %.3f | %.3f | %.3f | %.3f |" %
                 (text, wa, ca, json_name, wb, cb, wb / wa, cb / ca))
    goals.append("- %s / %s: %.3f wall, %.3f CPU (goal <= 1.1) %s" %
                 (json_name, text, wb / wa, cb / ca, "met" if max(wb / wa, cb / ca) <= 1.1 else "NOT met"))
table = "\n".join(lines + [""] + goals)
print(table)
if update == "1":
    text = open(readme, encoding="utf-8").read()
    begin, end = "<!-- json-bench results begin -->", "<!-- json-bench results end -->"
    if begin in text and end in text:
        head, rest = text.split(begin, 1)
        open(readme, "w", encoding="utf-8").write(head + begin + "\n" + table + "\n" + end + rest.split(end, 1)[1])
        print("\nwritten into %s" % readme)
    else:
        print("\n%s has no results markers; not updated" % readme, file=sys.stderr)
EOF_TABLE
