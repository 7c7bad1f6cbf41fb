#!/usr/bin/env python3
"""Compares one benchmark built from two trees (an earlier commit and this one) on a busy
machine: runs the two programs in turn, A, B, A, B, ..., so that both meet the same load,
and prints for each figure the median of A's and of B's "ours" column and the median of
the pairs' ratios (B / A).

    git worktree add /tmp/base <commit>     # build the same benchmark there
    bench/compare_builds.py /tmp/base/build/bench/bench/running_apps_bench \\
        build/bench/bench/running_apps_bench 9

Each program prints lines of "name ours reference ratio" (bench/*_bench.cpp).
"""
import statistics
import subprocess
import sys


def figures(program):
    out = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4:
            values[parts[0]] = float(parts[1])
    return values


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    a, b = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    runs = {}
    for i in range(pairs):
        first, second = figures(a), figures(b)
        for name in first.keys() & second.keys():
            runs.setdefault(name, []).append((first[name], second[name]))
        print(f"pair {i + 1}: " + "  ".join(f"{n} {x:.4f} {y:.4f}" for n, (x, y) in
                                           sorted((n, v[-1]) for n, v in runs.items())), flush=True)
    print(f"{'name':50} {'A median':>9} {'B median':>9} {'B/A':>6}  ({pairs} pairs)")
    for name, values in sorted(runs.items()):
        ratio = statistics.median(y / x for x, y in values if x > 0)
        print(f"{name:50} {statistics.median(x for x, _ in values):9.4f} "
              f"{statistics.median(y for _, y in values):9.4f} {ratio:6.3f}")


if __name__ == "__main__":
    main()
