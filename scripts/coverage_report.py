#!/usr/bin/env python3
"""Line and branch coverage of framework/ and ramp/, per file, for scripts/coverage.

    coverage_report.py LLVM_COV PROFILE SOURCE_ROOT OBJECT...

Every library carries its own copy of the framework, and a template has one
copy per instantiation, so the counts of every object are added up: a line is
reached when any copy ran it, and a branch (a condition at one place in the
source, counted twice: taken and not taken) when any copy took that direction.
llvm-cov, given the objects together, would drop the functions whose copies
differ between libraries.
"""
import collections
import json
import subprocess
import sys

FOLDERS = ("framework/", "ramp/")


def export(cov, profile, obj, form):
    return subprocess.run(
        [cov, "export", f"-format={form}", f"-instr-profile={profile}", obj],
        capture_output=True, text=True, check=False).stdout


def main():
    cov, profile, root = sys.argv[1:4]
    root = root.rstrip("/") + "/"
    lines = collections.defaultdict(int)  # (file, line) -> times run
    branches = collections.defaultdict(lambda: [0, 0])  # (file, line, column) -> [taken, not]

    def ours(path):
        if not path.startswith(root):
            return None
        relative = path[len(root):]
        return relative if relative.startswith(FOLDERS) else None

    for obj in sys.argv[4:]:
        source = None
        for row in export(cov, profile, obj, "lcov").splitlines():
            if row.startswith("SF:"):
                source = ours(row[3:])
            elif row.startswith("DA:") and source:
                number, count = row[3:].split(",")[:2]
                lines[(source, int(number))] += int(count)
        text = export(cov, profile, obj, "text")
        if not text:
            continue
        for data in json.loads(text)["data"]:
            for entry in data["files"]:
                source = ours(entry["filename"])
                if not source:
                    continue
                for branch in entry.get("branches", []):
                    counts = branches[(source, branch[0], branch[1])]
                    counts[0] += branch[4]
                    counts[1] += branch[5]

    files = sorted({key[0] for key in lines} | {key[0] for key in branches})
    def percent(hit, total):
        return f"{100 * hit / total:6.1f}%" if total else "      -"

    print(f"{'file':34} {'lines':>13}          {'branches':>13}")
    totals = [0, 0, 0, 0]
    missing = []
    for source in files:
        line_counts = sorted((n, c) for (f, n), c in lines.items() if f == source)
        branch_counts = sorted((n, col, c) for (f, n, col), c in branches.items() if f == source)
        line_hit = sum(1 for _, c in line_counts if c > 0)
        directions = 2 * len(branch_counts)
        direction_hit = sum((c[0] > 0) + (c[1] > 0) for _, _, c in branch_counts)
        totals = [totals[0] + line_hit, totals[1] + len(line_counts),
                  totals[2] + direction_hit, totals[3] + directions]
        print(f"{source:34} {line_hit:6}/{len(line_counts):<6} {percent(line_hit, len(line_counts))}"
              f"   {direction_hit:5}/{directions:<5} {percent(direction_hit, directions)}")
        unrun = [n for n, c in line_counts if c == 0]
        untaken = sorted({n for n, _, c in branch_counts if c[0] == 0 or c[1] == 0})
        if unrun or untaken:
            missing.append(f"{source}:")
            if unrun:
                missing.append(f"  lines   {ranges(unrun)}")
            if untaken:
                missing.append(f"  branch  {ranges(untaken)}")
    print(f"{'TOTAL':34} {totals[0]:6}/{totals[1]:<6} {percent(totals[0], totals[1])}"
          f"   {totals[2]:5}/{totals[3]:<5} {percent(totals[2], totals[3])}")
    print()
    print("-- not reached: lines never run; branch: lines with a direction never taken")
    print("\n".join(missing))


def ranges(numbers):
    """[3, 4, 5, 9] as '3-5, 9'."""
    parts = []
    start = previous = numbers[0]
    for number in numbers[1:] + [None]:
        if number is not None and number == previous + 1:
            previous = number
            continue
        parts.append(str(start) if start == previous else f"{start}-{previous}")
        start = previous = number
    return ", ".join(parts)


if __name__ == "__main__":
    main()
