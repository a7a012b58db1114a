#!/usr/bin/env python3
"""Turns the benchmarks' JSON into the tables of bench/RESULTS.md.

usage: report.py like.json call.json
Medians of the repetitions; ratios are taken between medians of one run.
"""
import json
import sys
from collections import OrderedDict


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = OrderedDict()
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            out[name] = {"error": b.get("error_message", "error")}
        elif b.get("aggregate_name") == "median" or (
            b.get("run_type") == "iteration" and name not in out
        ):
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            out[name] = dict(b, ns=b["real_time"] * scale)
    return out


def like_tables(results):
    workloads = OrderedDict()
    for name, r in results.items():
        workload, contender = name.split("/", 1)
        workloads.setdefault(workload, OrderedDict())[contender] = r
    lines = []
    for workload, contenders in workloads.items():
        base = contenders.get("ruraziz mode 1", {})
        lines.append(f"\n### {workload}\n")
        lines.append("| contender | ns per subject | ratio to ruraziz mode 1 | allocations per call |")
        lines.append("|---|---:|---:|---:|")
        for contender, r in contenders.items():
            if "error" in r:
                lines.append(f"| {contender} | not timed: {r['error']} | | |")
                continue
            per = r["ns"] / r.get("subjects", 1)
            ratio = per / (base["ns"] / base.get("subjects", 1)) if "ns" in base else float("nan")
            allocations = r.get("allocations_per_call", 0)
            lines.append(f"| {contender} | {per:.1f} | {ratio:.2f} | {allocations:.3g} |")
    return "\n".join(lines)


def growth_table(results):
    rows = OrderedDict()
    for name, r in results.items():
        workload, contender = name.split("/", 1)
        if not workload.startswith("pathological"):
            continue
        length = workload.rsplit(" ", 1)[1]
        rows.setdefault(contender, OrderedDict())[length] = r
    lines = ["| contender | 100 units (ns) | 1000 units (ns) | 10000 units (ns) | 10000 / 100 |",
             "|---|---:|---:|---:|---:|"]
    for contender, by_length in rows.items():
        cells = []
        for length in ("100", "1000", "10000"):
            r = by_length.get(length, {"error": "missing"})
            cells.append("over 2 s" if "error" in r else f"{r['ns']:.0f}")
        small, large = by_length.get("100", {}), by_length.get("10000", {})
        growth = f"{large['ns'] / small['ns']:.0f}x" if "ns" in small and "ns" in large else "-"
        lines.append(f"| {contender} | " + " | ".join(cells) + f" | {growth} |")
    return "\n".join(lines)


def call_table(results):
    lines = ["| benchmark | ns per call |", "|---|---:|"]
    for name, r in results.items():
        calls = r.get("calls", 1)
        lines.append(f"| {name} | {r['ns'] / calls:.2f} |")
    return "\n".join(lines)


def main():
    like = medians(sys.argv[1])
    calls = medians(sys.argv[2])
    steady = OrderedDict((k, v) for k, v in like.items() if not k.startswith("pathological"))
    print("## LIKE workloads\n")
    print("Median of the repetitions, nanoseconds per subject over the whole set.")
    print(like_tables(steady))
    print("\n## The pathological pattern\n")
    print("One subject of n units of 'a' against '%a%a%a%a%a%a%b'; ns per call.\n")
    print(growth_table(like))
    print("\n## Sounds-like and the host-call entries\n")
    print(call_table(calls))


main()
