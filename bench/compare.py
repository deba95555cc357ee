#!/usr/bin/env python3
"""Renders the benchmark fixtures through the PDF layer, `mutool draw` and `pdftoppm` in one run
and prints the time per page and the ratios (the layer against each peer).

usage: bench/compare.py [--build-dir DIR] [--repetitions N]

Runs trelkpdf_bench's BM_RenderPage benchmarks (which generate the fixtures into
DIR/bench-fixtures when missing), then each tool on the same first 20 pages of the same files at
72 and 216 dpi. A tool's time per page is a marginal cost, so that process start and document
opening do not count. The layer's benchmark renders the 20 pages in turn many times (warm caches,
as a page view re-rendering at a new zoom); mutool is measured the same way: six passes over the 20
pages in one process minus one pass, divided by 100. pdftoppm cannot repeat pages in one process:
its figure is 20 pages minus page 1 alone, divided by 19 (each page rendered once, colder caches).
mutool renders without writing a file; pdftoppm writes PPM files to memory (/dev/shm). Only the
Python 3 standard library is used."""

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
DPIS = (72, 216)
FIXTURES = ("text500", "scanned50", "annotated20")


def run_benchmarks(build_dir, repetitions):
    binary = os.path.join(build_dir, "bench", "trelkpdf_bench")
    if not os.path.exists(binary):
        sys.exit(f"{binary} is missing: build first (scripts/build.sh)")
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([binary, "--benchmark_filter=^BM_RenderPage/", f"--benchmark_repetitions={repetitions}",
                        "--benchmark_report_aggregates_only=true", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], check=True, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(out.name) as f:
            report = json.load(f)
    times = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name", "median") != "median":
            continue
        name = entry["run_name"] if "run_name" in entry else entry["name"]
        fixture_dpi = name.split("/")[1]  # BM_RenderPage/text500_72dpi/real_time
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
        times[fixture_dpi] = entry["real_time"] * scale
    return times


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def marginal_ms(make_command, many, few, pages_between, repetitions):
    """Median over repetitions of (time of make_command(many) - time of make_command(few)) / pages_between."""
    samples = []
    for _ in range(repetitions):
        long_run = wall(make_command(many))
        short_run = wall(make_command(few))
        samples.append(max(long_run - short_run, 0.0) / pages_between * 1000)
    return statistics.median(samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    for tool in ("mutool", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (scripts/install-deps.sh installs it)")

    ours = run_benchmarks(args.build_dir, args.repetitions)
    scratch = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        rows = []
        for fixture in FIXTURES:
            paths = sorted(glob.glob(os.path.join(args.build_dir, "bench-fixtures", f"{fixture}-v*.pdf")))
            if not paths:
                sys.exit(f"no {fixture} fixture under {args.build_dir}/bench-fixtures")
            path = paths[-1]
            for dpi in DPIS:
                passes = 6
                mutool = marginal_ms(lambda k: ["mutool", "draw", "-q", "-r", str(dpi), path, ",".join([f"1-{PAGES}"] * k)],
                                     passes, 1, (passes - 1) * PAGES, args.repetitions)
                # The layer draws into a raster with alpha (what QImage's premultiplied ARGB needs).
                mutool_alpha = marginal_ms(lambda k: ["mutool", "draw", "-q", "-c", "rgba", "-r", str(dpi), path,
                                                      ",".join([f"1-{PAGES}"] * k)],
                                           passes, 1, (passes - 1) * PAGES, args.repetitions)
                poppler = marginal_ms(lambda n: ["pdftoppm", "-r", str(dpi), "-f", "1", "-l", str(n), path,
                                                 os.path.join(scratch, "page")], PAGES, 1, PAGES - 1, args.repetitions)
                for leftover in glob.glob(os.path.join(scratch, "page*")):
                    os.remove(leftover)
                rows.append((fixture, dpi, ours[f"{fixture}_{dpi}dpi"], mutool, mutool_alpha, poppler))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Rendering, milliseconds per page (median of {args.repetitions}; first {PAGES} pages; mutool and the layer warm,")
    print("pdftoppm each page once)")
    print(f"{'fixture':<12} {'dpi':>4} {'TrelkPDF':>9} {'mutool':>9} {'mutool-a':>9} {'pdftoppm':>9}"
          f" {'vs mutool':>10} {'vs mutool-a':>12} {'vs pdftoppm':>12}")
    for fixture, dpi, layer, mutool, mutool_alpha, poppler in rows:
        ratio = lambda peer: layer / peer if peer > 0 else float("nan")
        print(f"{fixture:<12} {dpi:>4} {layer:>9.2f} {mutool:>9.2f} {mutool_alpha:>9.2f} {poppler:>9.2f}"
              f" {ratio(mutool):>10.2f} {ratio(mutool_alpha):>12.2f} {ratio(poppler):>12.2f}")
    print("mutool-a is mutool draw -c rgba: a raster with alpha, as the layer draws into.")
    print("Ratios are TrelkPDF's time divided by the peer's: below 1 is faster than the peer.")


if __name__ == "__main__":
    main()
