#!/usr/bin/env python3
"""Pages through large documents in TrelkPDF and in peer viewers, whole programs under Xvfb, and
prints the peak resident memory of each (VmHWM of /proc/<pid>/status), interleaved.

usage: bench/memory_compare.py [--build-dir DIR] [--runs N] [--pages N] [--fixtures scan100,text1000]
                               [--peers zathura,evince] [--delay SECONDS] [--screenshots DIR]

Each run starts every program once per document, one right after the other (the order turns round
every run, so that the machine's load moves all of them alike): the program opens the file in a
1600 x 1000 window under openbox, gets a click in the middle of its page, then the key that goes to
the next page 49 times (--pages 50), `--delay` seconds apart so that each page is drawn before the
next. It reads the resident memory (VmRSS of /proc/<pid>/status) once the first page is drawn,
and two seconds after the last page the peak (VmHWM) and current resident memory, then closes the
program. Every program runs with a home, configuration and runtime
folder of its own, TrelkPDF with its quick guide turned off. The documents are the benchmark
fixtures (`trelkpdf_bench --fixture=NAME` makes them when missing). The load average (uptime) is
printed before and after each document. Needs Xvfb, openbox, xdotool, ImageMagick's `import` for
--screenshots, and the peers (apt-get install zathura zathura-pdf-poppler evince); only the Python 3
standard library is used."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop import Display, end_process, environment_with_own_home, spread

NEXT_PAGE_KEY = {"trelkpdf": "Right", "zathura": "J", "evince": "n"}
WINDOW_SIZE = (1600, 1000)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def memory_of(pid):
    """Peak and current resident memory of a process, in MB (10^6 bytes)."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) * 1024 / 1e6
    return values["VmHWM"], values["VmRSS"]


def program_command(program, build_dir, path):
    if program == "trelkpdf":
        return [os.path.join(build_dir, "src", "TrelkPDF", "TrelkPDF"), path]
    return [program, path]


def measure(display, program, build_dir, path, pages, delay, extra_env, screenshot):
    """Resident memory (MB) with the first page drawn, then peak and current resident memory after
    paging through `pages` pages."""
    with tempfile.TemporaryDirectory(prefix="memory-compare-") as home:
        env = dict(environment_with_own_home(display, home), **extra_env)
        process = subprocess.Popen(program_command(program, build_dir, path), env=env, cwd=home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = ""
            deadline = time.monotonic() + 60
            while not window and time.monotonic() < deadline:
                window = display.xdotool("search", "--onlyvisible", "--pid", str(process.pid)).split("\n")[-1]
                if not window:
                    time.sleep(0.2)
            if not window:
                sys.exit(f"{program} showed no window")
            display.xdotool("windowmove", "--sync", window, "0", "0")
            display.xdotool("windowsize", "--sync", window, str(WINDOW_SIZE[0]), str(WINDOW_SIZE[1]))
            display.xdotool("windowactivate", "--sync", window)
            # Time to open the file and draw its first page.
            time.sleep(max(3.0, 4 * delay))
            opened = memory_of(process.pid)[1]
            display.xdotool("mousemove", "--sync", str(WINDOW_SIZE[0] // 2 + 100), str(WINDOW_SIZE[1] // 2), "click", "1")
            time.sleep(delay)
            for _ in range(pages - 1):
                display.xdotool("key", "--clearmodifiers", NEXT_PAGE_KEY[program])
                time.sleep(delay)
            time.sleep(2)
            if process.poll() is not None:
                sys.exit(f"{program} ended early (exit code {process.returncode})")
            peak, current = memory_of(process.pid)
            if screenshot:
                subprocess.run(["import", "-window", "root", screenshot], env=display.env, check=False)
            return opened, peak, current
        finally:
            end_process(process)


def fixture_path(build_dir, name):
    binary = os.path.join(build_dir, "bench", "trelkpdf_bench")
    if not os.path.exists(binary):
        sys.exit(f"{binary} is missing: build first (scripts/build.sh)")
    result = subprocess.run([binary, f"--fixture={name}"], capture_output=True, text=True,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if result.returncode != 0:
        sys.exit(result.stderr.strip())
    return result.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pages", type=int, default=50)
    parser.add_argument("--fixtures", default="scan100,text1000")
    parser.add_argument("--peers", default="zathura,evince")
    parser.add_argument("--delay", type=float, default=0.6, help="seconds between pages")
    parser.add_argument("--screenshots", help="folder for a picture of the screen after each program's last page")
    parser.add_argument("--trelk-env", action="append", default=[], metavar="NAME=VALUE",
                        help="environment of TrelkPDF (for instance TRELK_MEMORY_BUDGET_MB=256)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    peers = [p for p in args.peers.split(",") if p]
    for tool in ["Xvfb", "openbox", "xdotool", *peers] + (["import"] if args.screenshots else []):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    trelk_env = dict(item.split("=", 1) for item in args.trelk_env)
    programs = ["trelkpdf", *peers]

    display = Display(WINDOW_SIZE)
    results = []
    try:
        for fixture in args.fixtures.split(","):
            path = fixture_path(build_dir, fixture)
            load_before = load_average()
            runs = []
            for run in range(args.runs):
                order = programs[run % len(programs):] + programs[:run % len(programs)]
                figures = {}
                for program in order:
                    shot = os.path.join(args.screenshots, f"{fixture}-{program}-{run + 1}.png") if args.screenshots else None
                    figures[program] = measure(display, program, build_dir, path, args.pages, args.delay,
                                               trelk_env if program == "trelkpdf" else {}, shot)
                    opened, peak, current = figures[program]
                    print(f"{fixture} run {run + 1} {program:>9}: first page {opened:.1f} MB, peak {peak:.1f} MB, "
                          f"at the end {current:.1f} MB", file=sys.stderr)
                runs.append(figures)
            results.append((fixture, os.path.getsize(path) / 1e6, runs, load_before, load_average()))
    finally:
        display.close()

    print(f"Resident memory (MB) with the first page drawn, and its peak (VmHWM) and level at the end after "
          f"paging through {args.pages} pages, {args.delay} s a page; median (lowest-highest) of {args.runs} "
          f"interleaved runs")
    for fixture, size, runs, load_before, load_after in results:
        print(f"\n{fixture} ({size:.0f} MB file), load average before {load_before}, after {load_after}")
        for program in programs:
            print(f"  {program:>9}: first page {spread([r[program][0] for r in runs], 1)}, "
                  f"peak {spread([r[program][1] for r in runs], 1)}, at the end {spread([r[program][2] for r in runs], 1)}, "
                  f"peak less first page {spread([r[program][1] - r[program][0] for r in runs], 1)}")
        for peer in peers:
            print(f"  trelkpdf / {peer}: peak ratio {spread([r['trelkpdf'][1] / r[peer][1] for r in runs], 2)}")


if __name__ == "__main__":
    main()
