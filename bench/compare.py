#!/usr/bin/env python3
"""Renders the benchmark fixtures through the PDF layer, `mutool draw` and `pdftoppm` in one run
and prints the time per page and the ratios (the layer against each peer).

usage: bench/compare.py [--build-dir DIR] [--repetitions N]

Runs trelkpdf_bench's BM_RenderPage benchmarks (which generate the fixtures into
DIR/bench-fixtures when missing), then each tool on the same first 20 pages of the same files at
72 and 216 dpi. A tool's time per page is the marginal cost of a page: the run over 20 pages minus
the run over page 1 alone, divided by 19, so that process start and document opening do not count.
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


def marginal_ms(make_command, repetitions):
    """Median over repetitions of (time for PAGES pages - time for page 1) / (PAGES - 1)."""
    samples = []
    for _ in range(repetitions):
        many = wall(make_command(PAGES))
        one = wall(make_command(1))
        samples.append(max(many - one, 0.0) / (PAGES - 1) * 1000)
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
                mutool = marginal_ms(lambda n: ["mutool", "draw", "-q", "-r", str(dpi), path, f"1-{n}"], args.repetitions)
                poppler = marginal_ms(lambda n: ["pdftoppm", "-r", str(dpi), "-f", "1", "-l", str(n), path,
                                                 os.path.join(scratch, "page")], args.repetitions)
                for leftover in glob.glob(os.path.join(scratch, "page*")):
                    os.remove(leftover)
                rows.append((fixture, dpi, ours[f"{fixture}_{dpi}dpi"], mutool, poppler))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Rendering, milliseconds per page (median of {args.repetitions}; first {PAGES} pages)")
    print(f"{'fixture':<12} {'dpi':>4} {'TrelkPDF':>9} {'mutool':>9} {'pdftoppm':>9} {'vs mutool':>10} {'vs pdftoppm':>12}")
    for fixture, dpi, layer, mutool, poppler in rows:
        vs_mutool = layer / mutool if mutool > 0 else float("nan")
        vs_poppler = layer / poppler if poppler > 0 else float("nan")
        print(f"{fixture:<12} {dpi:>4} {layer:>9.2f} {mutool:>9.2f} {poppler:>9.2f} {vs_mutool:>10.2f} {vs_poppler:>12.2f}")
    print("Ratios are TrelkPDF's time divided by the peer's: below 1 is faster than the peer.")


if __name__ == "__main__":
    main()
