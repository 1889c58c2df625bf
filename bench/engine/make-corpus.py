# The engine benchmarks' corpus: 2,000 files, 100 MiB in all, sizes from 2 KiB to 1.5 MiB, in 20
# folders of 100. Many small files and fewer large ones, as a module tree has them: the sizes follow
# a log-normal law (spread SIGMA) cut to the two bounds, its middle chosen so that they add up to
# 100 MiB (median about 19 KB, 90th percentile about 128 KB); one file has each bound. Half random
# bytes, half text-like, so unpacking has real work. The same seed gives the same corpus every time.
#   make-corpus.py <folder>
import math
import os
import random
import sys
from statistics import NormalDist

FILES = 2000
TOTAL = 100 * 1024 * 1024
LOW, HIGH = 2 * 1024, 1536 * 1024
SIGMA = 1.5


def sizes_for(us, mu):
    normal = NormalDist()
    a = normal.cdf((math.log(LOW) - mu) / SIGMA)
    b = normal.cdf((math.log(HIGH) - mu) / SIGMA)
    sizes = []
    for u in us:
        p = min(max(a + u * (b - a), 1e-12), 1 - 1e-12)
        sizes.append(min(max(round(math.exp(mu + SIGMA * normal.inv_cdf(p))), LOW), HIGH))
    return sizes


def make_sizes(rng):
    us = [0.0, 1.0] + [rng.random() for _ in range(FILES - 2)]
    lo, hi = math.log(LOW), math.log(HIGH)
    for _ in range(60):
        mu = (lo + hi) / 2
        if sum(sizes_for(us, mu)) > TOTAL:
            hi = mu
        else:
            lo = mu
    sizes = sizes_for(us, lo)
    # What rounding left over goes to the largest files with room below the upper bound.
    rest = TOTAL - sum(sizes)
    for i in sorted(range(FILES), key=lambda i: -sizes[i]):
        if rest <= 0:
            break
        add = min(rest, HIGH - sizes[i])
        sizes[i] += add
        rest -= add
    assert sum(sizes) == TOTAL and min(sizes) == LOW and max(sizes) == HIGH
    return sizes


def main():
    root = sys.argv[1]
    rng = random.Random(7)
    sizes = make_sizes(rng)
    words = b"update channel index entry module staging check value version "
    for i, size in enumerate(sizes):
        sub = os.path.join(root, "d%02d" % (i % 20))
        os.makedirs(sub, exist_ok=True)
        if i % 2:
            data = rng.randbytes(size)
        else:
            data = (words * (size // len(words) + 1))[:size]
            data = bytes(b ^ (j % 7) for j, b in enumerate(data[:4096])) + data[4096:]
        with open(os.path.join(sub, "f%04d.bin" % i), "wb") as f:
            f.write(data)
    ordered = sorted(sizes)
    print("corpus: %d files, %.1f MiB, sizes %d B to %d B, median %d B, 90th percentile %d B"
          % (len(sizes), sum(sizes) / 1048576, ordered[0], ordered[-1], ordered[len(ordered) // 2],
             ordered[len(ordered) * 9 // 10]))


if __name__ == "__main__":
    main()
