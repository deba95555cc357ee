#!/usr/bin/env python3
"""Builds the fuzzers' seed corpora: the valid files that fuzz_seed_writer makes with the
program's own code, plus truncated and bit-flipped variants of each (nothing is downloaded).

usage: make-corpus.py BUILD-DIR [OUTPUT-DIR]
Writes OUTPUT-DIR/{pdf,image,vault}/ (default BUILD-DIR/fuzz-corpus)."""

import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

VARIANTS_PER_SEED = 24


def variants(data, rng):
    """Truncations at fixed fractions, then single and multiple bit flips and byte overwrites."""
    out = []
    for fraction in (0.1, 0.25, 0.5, 0.75, 0.9, 0.99):
        out.append(data[: max(1, int(len(data) * fraction))])
    for _ in range(VARIANTS_PER_SEED - len(out)):
        mutated = bytearray(data)
        for _ in range(rng.choice((1, 1, 2, 4, 16))):
            position = rng.randrange(len(mutated))
            if rng.random() < 0.5:
                mutated[position] ^= 1 << rng.randrange(8)
            else:
                mutated[position] = rng.choice((0x00, 0xFF, 0x7F, 0x80, ord("0"), ord("9"), ord("/"), ord("[")))
        out.append(bytes(mutated))
    return out


def pdf_variants(data):
    """PDF-specific damage: xref and trailer gone, objects renumbered away, lengths wrong."""
    out = []
    xref = data.rfind(b"xref")
    if xref > 0:
        out.append(data[:xref])
    startxref = data.rfind(b"startxref")
    if startxref > 0:
        out.append(data[:startxref] + b"startxref\n999999\n%%EOF\n")
    out.append(data.replace(b" 0 obj", b" 0 obx", 3))
    out.append(data.replace(b"/Length ", b"/Length 9", 2))
    out.append(data.replace(b"endstream", b"endstrea", 1))
    out.append(data.replace(b"/Kids [", b"/Kids [1 0 R ", 1))
    out.append(data.replace(b"/Count ", b"/Count -", 1))
    out.append(data.replace(b"/MediaBox [", b"/MediaBox [1e30 ", 1))
    return [v for v in out if v != data]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(build, "fuzz-corpus")
    writer = os.path.join(build, "fuzz", "fuzz_seed_writer")
    rng = random.Random(20240601)
    with tempfile.TemporaryDirectory() as seeds:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([writer, seeds], check=True, env=env)
        for kind in sorted(os.listdir(seeds)):
            target = os.path.join(output, kind)
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            count = 0
            for name in sorted(os.listdir(os.path.join(seeds, kind))):
                with open(os.path.join(seeds, kind, name), "rb") as f:
                    data = f.read()
                derived = [data] + variants(data, rng)
                if kind == "pdf":
                    derived += pdf_variants(data)
                if kind == "image":
                    # fuzz_image_import takes its first byte as the file name extension's index.
                    extension = {".png": 0, ".jpg": 1, ".heic": 2}.get(os.path.splitext(name)[1], 0)
                    derived = [bytes([extension]) + item for item in derived]
                for item in derived:
                    digest = hashlib.sha1(item).hexdigest()
                    with open(os.path.join(target, digest), "wb") as f:
                        f.write(item)
                    count += 1
            print(f"{kind}: {count} files in {target}")


if __name__ == "__main__":
    main()
