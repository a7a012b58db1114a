#!/usr/bin/env python3
"""Instructions per call from like_count's callgrind dumps, as a Markdown table.

usage: count_table.py sets.txt DUMP...
sets.txt holds a "name count" line per subject set; each dump is named
"set/workload/part" and covers one pass over its set.
usage: count_table.py --per-call sets.txt DUMP...
sets.txt holds a "dump<TAB>count" line per dump, each dump named
"sounds/LENGTHS/KIND": a row per LENGTHS, a column per KIND (sounds_count).
"""
import re
import sys
from collections import OrderedDict


def set_sizes(path):
    with open(path) as f:
        return {name: int(count) for name, count in (line.split() for line in f if line.strip())}


def dumps(paths):
    """(name, instructions) of every dump made by a client request."""
    for path in paths:
        name, total = None, None
        with open(path) as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (.*)", line)
                if m:
                    name = m.group(1).strip()
                m = re.match(r"(?:summary|totals): (\d+)", line)
                if m:
                    total = int(m.group(1))
        if name and total is not None:
            yield name, total


def per_call(sets, paths):
    with open(sets) as f:
        sizes = dict(line.rstrip("\n").split("\t") for line in f if line.strip())
    rows = OrderedDict()
    kinds = []
    for name, total in dumps(paths):
        _, lengths, kind = name.split("/")
        rows.setdefault(lengths, {})[kind] = total / int(sizes[name])
        if kind not in kinds:
            kinds.append(kind)

    def order(lengths):                 # single lengths first, then the mixes ("4-12")
        numbers = [int(n) for n in re.findall(r"\d+", lengths)]
        return len(numbers), numbers
    print("| name lengths (bytes) | " + " | ".join(kinds) + " |")
    print("|---|" + "---:|" * len(kinds))
    for lengths in sorted(rows, key=order):
        print(f"| {lengths} | " + " | ".join(f"{rows[lengths][k]:.0f}" for k in kinds) + " |")


def main():
    if sys.argv[1] == "--per-call":
        per_call(sys.argv[2], sys.argv[3:])
        return
    sizes = set_sizes(sys.argv[1])
    rows = OrderedDict()
    for name, total in sorted(dumps(sys.argv[2:]), key=lambda d: d[0]):
        set_name, workload, part = name.split("/")
        rows.setdefault((set_name, workload), {})[part] = total / sizes[set_name]
    print("| subjects | workload | whole call | floor conversion | matcher alone | floor | gap to floor "
          "| rzh_like | over slot 8 | site row | over slot 8 |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    gaps = []
    for (set_name, workload), parts in rows.items():
        whole, floor = parts["whole call"], parts["floor"]
        gaps.append((whole / floor, f"{set_name} {workload}"))
        runtime, site = parts["rzh_like"], parts["site"]
        print(f"| {set_name} | {workload} | {whole:.0f} | {parts['floor conversion']:.0f} | "
              f"{parts['matcher alone']:.0f} | {floor:.0f} | {whole / floor:.2f}x | "
              f"{runtime:.0f} | {runtime - whole:+.0f} | {site:.0f} | {site - whole:+.0f} |")
    if gaps:
        print(f"\nLargest gap to the floor: {max(gaps)[0]:.2f}x ({max(gaps)[1]}); "
              f"smallest: {min(gaps)[0]:.2f}x ({min(gaps)[1]}).")


main()
