#!/usr/bin/env python3
"""Pillow's conversions of a 4000 x 3000 picture, for bench/run: prints {case: milliseconds} as
JSON (the best of several passes, each out of place into a new image), or exits 1 without PIL."""
import json
import os
import sys
import time

try:
    from PIL import Image
except ImportError:
    sys.exit(1)

W, H = 4000, 3000
min_time = float(sys.argv[1]) if len(sys.argv) > 1 else 0.5


def best_ms(fn):
    best, spent, n = None, 0.0, 0
    while spent < min_time or n < 3:
        t = time.perf_counter()
        fn()
        d = time.perf_counter() - t
        best = d if best is None else min(best, d)
        spent += d
        n += 1
    return best * 1e3


rgb = Image.frombytes("RGB", (W, H), os.urandom(W * H * 3))
rgba = Image.frombytes("RGBA", (W, H), os.urandom(W * H * 4))
pal = Image.frombytes("P", (W, H), os.urandom(W * H))
pal.putpalette(list(os.urandom(768)))
print(json.dumps({
    "rgb_to_l": best_ms(lambda: rgb.convert("L")),
    "rgb_to_rgba": best_ms(lambda: rgb.convert("RGBA")),
    "rgba_to_rgb": best_ms(lambda: rgba.convert("RGB")),
    "p_to_rgb": best_ms(lambda: pal.convert("RGB")),
    "p_to_rgba": best_ms(lambda: pal.convert("RGBA")),
}))
