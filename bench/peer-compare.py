#!/usr/bin/env python3
"""The first search and the page-image export against their peers, interleaved, with spreads.

usage: bench/peer-compare.py [--build-dir DIR] [--rounds N] [--repetitions N] [--what search,export]

search: for 1 and for 8 threads, one trelkpdf_bench process per round runs the layer's first search
of the 500-page text fixture (BM_FirstSearchInBackground) and MuPDF's own (BM_EngineFirstSearch:
fz_new_stext_page_from_page and fz_search_stext_page per page, each thread with a context and a
document of its own) --repetitions times each, in random order (Google Benchmark's random
interleaving). The first repetition of each side in a process is left out of the times: whichever
side runs first in a fresh process also pays for the heaps its threads grow for the first time.
Printed per side: the wall time, the CPU time of the whole process and the most memory a search
added to it (its resident set, first repetition included: bench/ProcessMeasures.h), as median and
range over the repetitions of every round (memory: over rounds); then the layer divided by MuPDF,
median of the rounds' ratios of medians and their range, and each side's speed-up from 1 to 8
threads.

export: per round, the layer's PNG export of the 20 annotated pages at 150 dpi on one thread and on
every core (BM_ExportPageImages) and `mutool draw -r 150 -o DIR/p%d.png` of the same pages in a
fresh process (wall time over 20 pages), in an order that turns round every round, files written
to memory (/dev/shm). The layer writes PNG at zlib's fastest level, mutool at its default.

The load average of the machine is read before and after each round and printed with the figures.
Only the Python 3 standard library is used."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIXTURE_PAGES = {"text500": 500, "annotated20": 20}


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_bench(binary, pattern, extra):
    """Every repetition of every benchmark matching `pattern`, in the order of the report."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([binary, f"--benchmark_filter={pattern}", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"] + extra,
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out.name) as f:
            report = json.load(f)
    runs = []
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            sys.exit(f"{entry['name']}: {entry.get('error_message')}")
        if entry.get("run_type") == "aggregate":
            continue
        runs.append(entry)
    return runs


def spread(values, unit, digits=0):
    values = sorted(values)
    return f"{statistics.median(values):.{digits}f} {unit} ({values[0]:.{digits}f}-{values[-1]:.{digits}f})"


def ratio_spread(ratios):
    ratios = sorted(ratios)
    return f"{statistics.median(ratios):.2f} ({ratios[0]:.2f}-{ratios[-1]:.2f})"


def compare_search(binary, rounds, repetitions):
    sides = {"layer": "BM_FirstSearchInBackground", "MuPDF": "BM_EngineFirstSearch"}
    medians = {}  # (side, threads) -> per-round medians of wall time
    for threads in (1, 8):
        wall = {side: [] for side in sides}
        cpu = {side: [] for side in sides}
        peak = {side: [] for side in sides}
        round_medians = {side: [] for side in sides}
        loads = []
        for _ in range(rounds):
            loads.append(load_average())
            runs = run_bench(binary, f"^({'|'.join(sides.values())})/text500/{threads}/",
                             [f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_min_time=0.5"])
            loads.append(load_average())
            for side, name in sides.items():
                mine = [run for run in runs if run["name"].startswith(name + "/")]
                peak[side].append(max(run["peak_mb"] for run in mine))
                mine = mine[1:]
                times = [run["real_time"] for run in mine]
                wall[side] += times
                cpu[side] += [run["cpu_ms"] for run in mine]
                round_medians[side].append(statistics.median(times))
        print(f"\nfirst search of 500 text pages, {threads} thread(s); load average {min(loads):.1f}-{max(loads):.1f}")
        for side in sides:
            print(f"  {side:6} wall {spread(wall[side], 'ms')}, cpu {spread(cpu[side], 'ms')}, "
                  f"peak memory {spread(peak[side], 'MB', 1)}")
            medians[(side, threads)] = round_medians[side]
        ratios = [a / b for a, b in zip(round_medians["layer"], round_medians["MuPDF"])]
        peak_ratios = [a / b for a, b in zip(peak["layer"], peak["MuPDF"])]
        print(f"  layer / MuPDF: wall {ratio_spread(ratios)}, peak memory {ratio_spread(peak_ratios)}")
    for side in sides:
        speedups = [a / b for a, b in zip(medians[(side, 1)], medians[(side, 8)])]
        print(f"  {side} 8 threads against 1: {ratio_spread(speedups)} times as fast")


def compare_export(binary, rounds):
    fixtures = os.path.join(os.path.dirname(binary), "..", "bench-fixtures")
    fixture = os.path.join(os.environ.get("TRELK_BENCH_FIXTURES", fixtures), "annotated20-v1.pdf")
    pages = FIXTURE_PAGES["annotated20"]
    if not os.path.exists(fixture):
        run_bench(binary, "^BM_ExportPageImages/png150dpi/1/", ["--benchmark_min_time=0.01"])
    mutool = shutil.which("mutool")
    if not mutool:
        sys.exit("mutool is not installed (Debian: mupdf-tools)")
    results = {"layer, 1 thread": [], "layer, every core": [], "mutool draw": []}
    loads = []

    def layer(threads):
        runs = run_bench(binary, f"^BM_ExportPageImages/png150dpi/{threads}/", ["--benchmark_min_time=2"])
        return runs[0]["per_page"] * 1000

    def peer():
        with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as folder:
            start = time.perf_counter()
            subprocess.run([mutool, "draw", "-r", "150", "-o", os.path.join(folder, "p%d.png"), fixture, f"1-{pages}"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return (time.perf_counter() - start) * 1000 / pages

    steps = [("layer, 1 thread", lambda: layer(1)), ("layer, every core", lambda: layer(0)), ("mutool draw", peer)]
    ratios = {"layer, 1 thread": [], "layer, every core": []}
    for round_index in range(rounds):
        loads.append(load_average())
        order = steps if round_index % 2 == 0 else list(reversed(steps))
        measured = {name: step() for name, step in order}
        loads.append(load_average())
        for name, value in measured.items():
            results[name].append(value)
        for name in ratios:
            ratios[name].append(measured[name] / measured["mutool draw"])
    print(f"\nPNG export of 20 annotated pages at 150 dpi, ms per page; load average {min(loads):.1f}-{max(loads):.1f}")
    for name, values in results.items():
        print(f"  {name:18} {spread(values, 'ms', 1)}")
    for name, values in ratios.items():
        print(f"  {name} / mutool draw: {ratio_spread(values)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=6, help="of each search side per round (one more than measured)")
    parser.add_argument("--what", default="search,export")
    args = parser.parse_args()
    binary = os.path.join(args.build_dir, "bench", "trelkpdf_bench")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build the benchmarks first")
    what = args.what.split(",")
    if "search" in what:
        compare_search(binary, args.rounds, args.repetitions)
    if "export" in what:
        compare_export(binary, args.rounds)


if __name__ == "__main__":
    main()
