#!/usr/bin/env python3
"""Turns the benchmarks' JSON into the tables of bench/RESULTS.md.

usage: report.py like.json call.json
like_bench's interleaved benchmarks carry one "<contender> ns" counter (the
median of its rounds) and one "<contender> allocations" counter each; the
ratios here are taken between contenders of the same rounds.
"""
import json
import re
import sys
from collections import OrderedDict

SHORT_NAMES = OrderedDict([
    ("ruraziz mode 1", "mode 1"),
    ("rzh_like mode 1", "rzh_like"),
    ("floor", "floor"),
    ("floor: conversion alone", "conversion alone"),
    ("floor: matcher alone", "matcher alone"),
    ("ruraziz mode 0", "mode 0"),
    ("sqlite3_strglob", "sqlite3_strglob"),
    ("PCRE2-JIT 8-bit UTF", "PCRE2-JIT 8"),
    ("PCRE2-JIT 16-bit units", "PCRE2-JIT 16"),
    ("RE2", "RE2"),
    ("std::regex", "std::regex"),
])
PEERS = ["ruraziz mode 0", "sqlite3_strglob", "PCRE2-JIT 8-bit UTF", "PCRE2-JIT 16-bit units",
         "RE2", "std::regex"]


def load(path):
    with open(path) as f:
        return json.load(f)["benchmarks"]


def base_name(b):
    return re.sub(r"/(iterations:\d+|real_time|threads:\d+)", "", b.get("run_name", b["name"]))


def contender_figures(b):
    """{contender: (ns per subject, allocations per call)} of one interleaved benchmark."""
    out = OrderedDict()
    for contender in SHORT_NAMES:
        if contender + " ns" in b:
            out[contender] = (b[contender + " ns"], b[contender + " allocations"])
    return out


def fmt(x, digits=1):
    return f"{x:.{digits}f}" if x == x else "-"


def set_tables(benchmarks):
    groups = OrderedDict()
    for b in benchmarks:
        name = base_name(b)
        if name.count("/") != 2 or name.startswith(("pathological", "threads")):
            continue
        kind, size, workload = name.split("/")
        groups.setdefault((kind, size), []).append((workload, b))
    lines = []
    for (kind, size), rows in groups.items():
        first = rows[0][1]
        lines.append(f"\n#### {kind} subjects, {size} ({int(first['subjects'])} subjects, "
                     f"{int(first['set bytes'])} bytes)\n")
        lines.append("Nanoseconds per subject (median of the rounds). Mode 1 is the module's slot 8 with a")
        lines.append("request built once; the gap is mode 1 over its floor; rzh_like is the runtime's own C")
        lines.append("call, request and thread status included.\n")
        lines.append("| workload | mode 1 | floor | gap to floor | conversion alone | matcher alone | rzh_like mode 1 |")
        lines.append("|---|---:|---:|---:|---:|---:|---:|")
        for workload, b in rows:
            f = contender_figures(b)
            get = lambda c: f[c][0] if c in f else float("nan")
            lines.append(f"| {workload} | {fmt(get('ruraziz mode 1'))} | {fmt(get('floor'))} | "
                         f"{fmt(get('ruraziz mode 1') / get('floor'), 2)}x | "
                         f"{fmt(get('floor: conversion alone'))} | {fmt(get('floor: matcher alone'))} | "
                         f"{fmt(get('rzh_like mode 1'))} |")
        gaps = [(contender_figures(b)["ruraziz mode 1"][0] / contender_figures(b)["floor"][0], w)
                for w, b in rows if {"ruraziz mode 1", "floor"} <= contender_figures(b).keys()]
        if gaps:
            lines.append(f"\nLargest gap to the floor: {max(gaps)[0]:.2f}x ({max(gaps)[1]}).")
        lines.append("\nEach peer's time over ruraziz mode 1's, same rounds (below 1: the peer is faster).\n")
        lines.append("| workload | " + " | ".join(SHORT_NAMES[p] for p in PEERS) + " |")
        lines.append("|---|" + "---:|" * len(PEERS))
        for workload, b in rows:
            f = contender_figures(b)
            base = f.get("ruraziz mode 1", (float("nan"), 0))[0]
            cells = [fmt(f[p][0] / base, 2) if p in f else "not timed" for p in PEERS]
            lines.append(f"| {workload} | " + " | ".join(cells) + " |")
        errors = [f"{w}: {b['label']}" for w, b in rows if b.get("label")]
        if errors:
            lines.append("\nNot timed: " + "; ".join(errors) + ".")
    return "\n".join(lines)


def allocation_table(benchmarks):
    seen = OrderedDict()
    for b in benchmarks:
        for contender, (_, allocations) in contender_figures(b).items():
            low, high = seen.get(contender, (float("inf"), 0))
            seen[contender] = (min(low, allocations), max(high, allocations))
    lines = ["| contender | fewest per call | most per call |", "|---|---:|---:|"]
    for contender, (low, high) in seen.items():
        lines.append(f"| {contender} | {low:.3g} | {high:.3g} |")
    return "\n".join(lines)


def growth_table(benchmarks):
    rows = OrderedDict()
    lengths = []
    for b in benchmarks:
        name = base_name(b)
        if not name.startswith("pathological"):
            continue
        length = name.rsplit("/", 1)[1]
        lengths.append(length)
        failed = [part.strip() for part in b.get("label", "").split(";")]
        figures = contender_figures(b)
        for contender in SHORT_NAMES:
            if contender.startswith("floor"):
                continue
            if contender in figures:
                cell = f"{figures[contender][0]:.0f}"
            elif any(part.startswith(contender + ": over") for part in failed):
                cell = "over 2 s"
            else:
                cell = "-"
            rows.setdefault(contender, OrderedDict())[length] = cell
    header = "| contender | " + " | ".join(f"{n} units (ns)" for n in lengths) + " |"
    lines = [header, "|---|" + "---:|" * len(lengths)]
    for contender, cells in rows.items():
        lines.append(f"| {contender} | " + " | ".join(cells.get(n, "-") for n in lengths) + " |")
    return "\n".join(lines)


def thread_table(benchmarks):
    rows = OrderedDict()
    for b in benchmarks:
        name = base_name(b)
        if not name.startswith("threads/"):
            continue
        rows.setdefault(name[len("threads/"):], OrderedDict())[b["threads"]] = b["items_per_second"]
    lines = ["| workload | threads | calls per second | over one thread | over threads x one thread |",
             "|---|---:|---:|---:|---:|"]
    for workload, by_threads in rows.items():
        one = by_threads.get(1)
        for threads, rate in by_threads.items():
            lines.append(f"| {workload} | {threads} | {rate / 1e6:.1f} M | {rate / one:.2f} | "
                         f"{rate / (one * threads):.2f} |")
    return "\n".join(lines)


def call_table(benchmarks):
    lines = ["| benchmark | ns per call |", "|---|---:|"]
    for b in benchmarks:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        lines.append(f"| {base_name(b)} | {b['real_time'] * scale / b.get('calls', 1):.2f} |")
    return "\n".join(lines)


def main():
    like = load(sys.argv[1])
    calls = load(sys.argv[2])
    print("### LIKE workloads, timed\n")
    print(set_tables(like))
    print("\n#### Heap allocations per call, every contender\n")
    print("Counted by the benchmark's own stand-ins for the C library's allocation functions")
    print("over every timed pass of every workload.\n")
    print(allocation_table(like))
    print("\n### The pathological pattern\n")
    print("One subject of n units of 'a' against '%a%a%a%a%a%a%b'; ns per call.\n")
    print(growth_table(like))
    print("\n### The reusing call on several threads\n")
    print("Each thread has its own pool and cache slot and makes passes over the same")
    print("second-level-sized set; calls per second are summed over the threads.\n")
    print(thread_table(like))
    print("\n### Sounds-like and the host-call entries\n")
    print(call_table(calls))


main()
