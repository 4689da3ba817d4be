#!/usr/bin/env python3
"""Times commands in turn, round after round, so that other work on the machine falls on all of
them alike; prints the median wall and CPU (user + system) times and their ratios to the first.

    bench/interleaved.py ROUNDS NAME=COMMAND [NAME=COMMAND ...]

Each COMMAND runs through the shell, its output discarded; a first round warms up and is not
counted.
"""
import resource
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit() or any("=" not in a for a in sys.argv[2:]):
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    commands = [a.split("=", 1) for a in sys.argv[2:]]
    times = {name: [] for name, _ in commands}
    for round_ in range(rounds + 1):
        for name, command in commands:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
            if round_ > 0:
                times[name].append((wall, cpu))
    first = times[commands[0][0]]
    first_wall = statistics.median(w for w, _ in first)
    first_cpu = statistics.median(c for _, c in first)
    print("| %-32s | %9s | %9s | %9s | %6s | %6s |" % ("", "wall", "wall min", "CPU", "wall x", "CPU x"))
    print("|%s|%s|%s|%s|%s|%s|" % ("-" * 34, "-" * 11, "-" * 11, "-" * 11, "-" * 8, "-" * 8))
    for name, _ in commands:
        wall = statistics.median(w for w, _ in times[name])
        cpu = statistics.median(c for _, c in times[name])
        fastest = min(w for w, _ in times[name])
        print("| %-32s | %7.3f s | %7.3f s | %7.3f s | %6.2f | %6.2f |" % (
            name, wall, fastest, cpu, wall / first_wall, cpu / first_cpu))


main()
