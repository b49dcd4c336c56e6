#!/usr/bin/env python3
"""Reference for the signature speed: the 10 x 10 reduction a user would write with PIL
(DCT-scaled decode to about 80 x 80, then a box filter), over every .jpg of a folder.

    pil_signatures.py DIR [--processes N]

Prints files/s; N processes (default 1) share the files, each taking them in chunks.
"""
import argparse
import multiprocessing
import os
import sys
import time

from PIL import Image


def reduce(path):
    im = Image.open(path)
    im.draft('RGB', (80, 80))
    im = im.convert('RGB').resize((10, 10), Image.BOX)
    return len(im.tobytes())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--processes', type=int, default=1)
    args = parser.parse_args()
    files = sorted(os.path.join(args.folder, name) for name in os.listdir(args.folder)
                   if name.lower().endswith('.jpg'))
    if not files:
        sys.exit('no .jpg file in ' + args.folder)
    start = time.perf_counter()
    if args.processes <= 1:
        done = sum(1 for path in files if reduce(path) == 300)
    else:
        chunk = max(1, len(files) // (args.processes * 8))
        with multiprocessing.Pool(args.processes) as pool:
            done = sum(1 for size in pool.imap_unordered(reduce, files, chunk) if size == 300)
    elapsed = time.perf_counter() - start
    print('PIL %d process(es): %d files in %.3f s, %.0f files/s'
          % (args.processes, done, elapsed, done / elapsed))


if __name__ == '__main__':
    main()
