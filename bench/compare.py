#!/usr/bin/env python3
"""Renders the benchmark fixtures through the PDF layer, its render service, `mutool draw` and
`pdftoppm`, interleaved, and prints the time per page and the ratios (the layer against each peer).

usage: bench/compare.py [--build-dir DIR] [--repetitions N] [--fixtures NAME,...] [--dpis 72,216]

Each round measures, for one fixture and resolution, the layer's BM_RenderPage, the render
service's BM_RenderService with one and with four render threads, and each tool, one right after
the other (the order turns round every round), so that the machine's load moves all of them alike.
A ratio is taken within each round and the median of the rounds' ratios is printed: it repeats
between runs much better than ratios of medians measured minutes apart.

The layer renders the same first 20 pages in turn many times (warm caches, as a page view
re-rendering at a new zoom); mutool is measured the same way: six passes over the 20 pages in one
process minus one pass, divided by 100. pdftoppm cannot repeat pages in one process: its figure is
20 pages minus page 1 alone, divided by 19 (each page rendered once, colder caches). mutool renders
without writing a file; pdftoppm writes PPM files to memory (/dev/shm). Only the Python 3 standard
library is used."""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAGES = 20
PASSES = 6


def bench_ms(binary, name, min_time):
    """Milliseconds per page of one benchmark of trelkpdf_bench (its per_page counter)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([binary, f"--benchmark_filter=^{name}$", f"--benchmark_min_time={min_time}",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out.name) as f:
            text = f.read()
    if not text.strip():
        sys.exit(f"{name}: no such benchmark")
    report = json.loads(text)
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            sys.exit(f"{name}: {entry.get('error_message')}")
        if "per_page" in entry:
            return entry["per_page"] * 1000
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
        return entry["real_time"] * scale
    sys.exit(f"{name} did not run")


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def marginal_ms(make_command, many, few, pages_between):
    long_run = wall(make_command(many))
    short_run = wall(make_command(few))
    return max(long_run - short_run, 0.0) / pages_between * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--fixtures", default="text500,scanned50,annotated20")
    parser.add_argument("--dpis", default="72,216")
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds per benchmark measurement")
    args = parser.parse_args()
    for tool in ("mutool", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh installs it)")
    binary = os.path.join(args.build_dir, "bench", "trelkpdf_bench")
    if not os.path.exists(binary):
        sys.exit(f"{binary} is missing: build first (scripts/build.sh)")
    fixtures = args.fixtures.split(",")
    dpis = [int(d) for d in args.dpis.split(",")]
    # Generates the fixtures when missing.
    bench_ms(binary, "BM_OpenDocument/annotated20/real_time", 0.01)
    for fixture in fixtures:
        bench_ms(binary, f"BM_OpenDocument/{fixture}/real_time", 0.01)

    scratch = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    rows = []
    try:
        for fixture in fixtures:
            paths = sorted(glob.glob(os.path.join(args.build_dir, "bench-fixtures", f"{fixture}-v*.pdf")))
            if not paths:
                sys.exit(f"no {fixture} fixture under {args.build_dir}/bench-fixtures")
            path = paths[-1]
            for dpi in dpis:
                pages = ",".join
                measures = {
                    "layer": lambda: bench_ms(binary, f"BM_RenderPage/{fixture}_{dpi}dpi/real_time", args.min_time),
                    "service": lambda: bench_ms(binary, f"BM_RenderService/{fixture}_{dpi}dpi/1/real_time", args.min_time),
                    "service4": lambda: bench_ms(binary, f"BM_RenderService/{fixture}_{dpi}dpi/4/real_time", args.min_time),
                    "mutool": lambda: marginal_ms(lambda k: ["mutool", "draw", "-q", "-r", str(dpi), path,
                                                             pages([f"1-{PAGES}"] * k)], PASSES, 1, (PASSES - 1) * PAGES),
                    # The layer draws into a raster with alpha (what QImage's premultiplied ARGB needs).
                    "mutool-a": lambda: marginal_ms(lambda k: ["mutool", "draw", "-q", "-c", "rgba", "-r", str(dpi), path,
                                                               pages([f"1-{PAGES}"] * k)], PASSES, 1, (PASSES - 1) * PAGES),
                    "pdftoppm": lambda: marginal_ms(lambda n: ["pdftoppm", "-r", str(dpi), "-f", "1", "-l", str(n), path,
                                                               os.path.join(scratch, "page")], PAGES, 1, PAGES - 1),
                }
                names = list(measures)
                rounds = []
                for repetition in range(args.repetitions):
                    order = names if repetition % 2 == 0 else list(reversed(names))
                    times = {name: measures[name]() for name in order}
                    for leftover in glob.glob(os.path.join(scratch, "page*")):
                        os.remove(leftover)
                    rounds.append(times)
                median = lambda values: statistics.median(values) if values else float("nan")
                ratio = lambda a, b: median([r[a] / r[b] for r in rounds if r[b] > 0])
                rows.append((fixture, dpi, {n: median([r[n] for r in rounds]) for n in names},
                             {"layer/mutool": ratio("layer", "mutool"), "layer/mutool-a": ratio("layer", "mutool-a"),
                              "layer/pdftoppm": ratio("layer", "pdftoppm"), "service/mutool-a": ratio("service", "mutool-a"),
                              "service 4/1": ratio("service4", "service")}))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Rendering, milliseconds per page (medians of {args.repetitions} interleaved rounds; first {PAGES} pages)")
    columns = ["layer", "service", "service4", "mutool", "mutool-a", "pdftoppm"]
    ratios = ["layer/mutool", "layer/mutool-a", "layer/pdftoppm", "service/mutool-a", "service 4/1"]
    print(f"{'fixture':<12} {'dpi':>4} " + " ".join(f"{c:>9}" for c in columns) + " " + " ".join(f"{r:>16}" for r in ratios))
    for fixture, dpi, times, quotients in rows:
        print(f"{fixture:<12} {dpi:>4} " + " ".join(f"{times[c]:>9.2f}" for c in columns) + " "
              + " ".join(f"{quotients[r]:>16.2f}" for r in ratios))
    print("layer: PDFPage::render on the calling thread; service: the render service with one render thread")
    print("(service4: four). mutool-a is mutool draw -c rgba: a raster with alpha, as the layer draws into.")
    print("Ratios are medians of each round's quotient: below 1 the first is faster.")


if __name__ == "__main__":
    main()
