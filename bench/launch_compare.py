#!/usr/bin/env python3
"""Launch to first page, and memory right after opening, of TrelkPDF against evince.

Both programs are started, one after the other and in alternating order, on the same Xvfb display
(with openbox) with the same large scanned PDF on their command line, each with a home, settings
and runtime folder of its own. The clock runs from the start of the process until the screen shows
the first page: the fixture's pages are a magenta scan that nothing else on screen has, and the
screen is read with xwd until enough of it is that colour. The resident memory of the process is
read then ("at first page") and again after a pause ("settled"), with the blocks that its files
without a name hold (TrelkPDF's kept copy of the file, if it needed one; a clone's blocks are the
file's own, shared, and take no free space).

    bench/launch_compare.py --build-dir build                  # 5 rounds, fixture made if missing
    bench/launch_compare.py --build-dir build --rounds 7 --fixture /tmp/scan200.pdf
    bench/launch_compare.py --build-dir build --writer-holds-file   # another program has it open for writing
    bench/launch_compare.py --build-dir build --fixture /mnt/xfs/scan.pdf   # a file system that clones

The fixture (about 200 MB: 22 pages of 2480 x 3508 colour JPEG, 9 MB each, one image object per page)
is made with ImageMagick and written here, so that it does not depend on the program under test.
"""

import argparse
import array
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from desktop import Display, end_process, environment_with_own_home, spread

PAGE_POINTS = (595, 842)


def make_fixture(path, pages):
    jpeg_path = path + ".page.jpg"
    subprocess.run(["convert", "-size", "2480x3508", "xc:", "+noise", "Random", "-fill", "#c8288c",
                    "-colorize", "65%", "-quality", "90", jpeg_path], check=True)
    with open(jpeg_path, "rb") as f:
        jpeg = f.read()
    os.remove(jpeg_path)
    objects = []  # bytes of objects 1..n

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    kids = []
    for _ in range(pages):
        image = add(b"<< /Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceRGB "
                    b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(jpeg) + jpeg + b"\nendstream")
        content = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % PAGE_POINTS
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 %d 0 R >> >> "
                        b"/Contents %d 0 R >>" % (tree, PAGE_POINTS[0], PAGE_POINTS[1], image, stream)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(b"%d 0 R" % k for k in kids))
    with open(path, "wb") as out:
        out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(objects, start=1):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            out.write(b"%010d 00000 n \n" % offset)
        out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref))


def screen_fraction_of_page_colour(display):
    """The fraction of the screen (sampled every 8th pixel) that shows the fixture's magenta."""
    shot = subprocess.run(["xwd", "-root", "-silent", "-display", display.name], capture_output=True)
    if shot.returncode != 0:
        # A window being mapped at that moment can make the capture fail: try again next time.
        return 0.0
    data = shot.stdout
    header = array.array("I", data[:100])
    if sys.byteorder == "little":
        header.byteswap()  # the header is big-endian
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = header[7], header[11], header[12], header[19]
    if bits_per_pixel not in (24, 32):
        raise RuntimeError("xwd gave %d bits per pixel" % bits_per_pixel)
    pixel_bytes = bits_per_pixel // 8
    pixels = memoryview(data)[header_size + colours * 12:]
    step = 8
    hits = samples = 0
    for y in range(0, height, step):
        row = y * bytes_per_line
        for x in range(0, width, step):
            at = row + x * pixel_bytes
            if byte_order == 0:
                b, g, r = pixels[at], pixels[at + 1], pixels[at + 2]
            else:
                r, g, b = pixels[at + pixel_bytes - 3], pixels[at + pixel_bytes - 2], pixels[at + pixel_bytes - 1]
            samples += 1
            if r > 130 and g < 120 and b > 90 and r - g > 50:
                hits += 1
    return hits / samples


def resident_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return float("nan")


def unnamed_file_mb(pid):
    """Blocks held by the process's open files that have no name in any folder."""
    total = 0
    folder = "/proc/%d/fd" % pid
    try:
        entries = os.listdir(folder)
    except FileNotFoundError:
        return float("nan")
    for entry in entries:
        try:
            target = os.readlink(os.path.join(folder, entry))
            status = os.stat(os.path.join(folder, entry))
        except OSError:
            continue
        # Shared memory (the window's images) is memory, counted as such.
        if target.startswith("/memfd:") or target.startswith("/dev/shm/"):
            continue
        if stat.S_ISREG(status.st_mode) and status.st_nlink == 0:
            total += status.st_blocks * 512
    return total / 1e6


def run_once(name, command, display, settle_seconds, timeout):
    home = tempfile.mkdtemp(prefix="launch-%s-" % name)
    env = environment_with_own_home(display, home)
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first_page = None
    try:
        while time.monotonic() - start < timeout:
            if screen_fraction_of_page_colour(display) > 0.05:
                first_page = time.monotonic() - start
                break
        memory_at_first_page = resident_mb(process.pid)
        time.sleep(settle_seconds)
        memory_settled = resident_mb(process.pid)
        disk_settled = unnamed_file_mb(process.pid)
    finally:
        end_process(process)
        shutil.rmtree(home, ignore_errors=True)
    # Nothing of the closed window stays on screen for the next launch.
    time.sleep(0.5)
    return first_page, memory_at_first_page, memory_settled, disk_settled


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--fixture", default=os.path.join(tempfile.gettempdir(), "trelk-launch-scan.pdf"))
    parser.add_argument("--pages", type=int, default=22)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds between the two memory readings")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--writer-holds-file", action="store_true",
                        help="another program holds the fixture open for writing while the viewers open it")
    options = parser.parse_args()

    program = os.path.abspath(os.path.join(options.build_dir, "src/TrelkPDF/TrelkPDF"))
    for tool in ("Xvfb", "openbox", "xwd", "evince", "convert"):
        if not shutil.which(tool):
            sys.exit("%s is missing (apt-get install xvfb openbox x11-apps evince imagemagick)" % tool)
    if not os.path.exists(options.fixture):
        print("making %s ..." % options.fixture, flush=True)
        make_fixture(options.fixture, options.pages)
    size_mb = os.path.getsize(options.fixture) / 1e6

    # No lease can be had on a file another program has open for writing: TrelkPDF copies it instead.
    writer = open(options.fixture, "r+b") if options.writer_holds_file else None
    display = Display((1600, 1000))
    viewers = {
        "TrelkPDF": [program, options.fixture],
        "evince": ["evince", options.fixture],
    }
    results = {name: [] for name in viewers}
    try:
        # One untimed launch each: the file, the programs and their libraries in the page cache.
        for name, command in viewers.items():
            run_once(name, command, display, 0.5, options.timeout)
        for round_number in range(options.rounds):
            order = list(viewers) if round_number % 2 == 0 else list(reversed(viewers))
            for name in order:
                outcome = run_once(name, viewers[name], display, options.settle, options.timeout)
                results[name].append(outcome)
                print("round %d %-8s first page %s s, memory %.0f MB at first page, %.0f MB settled, %.0f MB of unnamed files' blocks" %
                      (round_number + 1, name, "timeout" if outcome[0] is None else "%.2f" % outcome[0], outcome[1], outcome[2],
                       outcome[3]), flush=True)
    finally:
        display.close()
        if writer:
            writer.close()

    print()
    print("fixture: %s, %.0f MB, %d rounds, load average %.1f" % (options.fixture, size_mb, options.rounds, os.getloadavg()[0]))
    print("| program | launch to first page, s | memory at first page, MB | memory %.0f s later, MB | blocks of unnamed files, MB |"
          % options.settle)
    print("| --- | --- | --- | --- | --- |")
    for name, outcomes in results.items():
        print("| %s | %s | %s | %s | %s |" % (name, spread([o[0] for o in outcomes]), spread([o[1] for o in outcomes]),
                                              spread([o[2] for o in outcomes]), spread([o[3] for o in outcomes])))
    trelk, evince = results["TrelkPDF"], results["evince"]
    ratios = [t[0] / e[0] for t, e in zip(trelk, evince) if t[0] and e[0]]
    memory = [t[2] / e[2] for t, e in zip(trelk, evince)]
    print("TrelkPDF / evince, round by round: first page %s, settled memory %s" % (spread(ratios), spread(memory)))


if __name__ == "__main__":
    main()
