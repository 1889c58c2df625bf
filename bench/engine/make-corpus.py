# The engine benchmarks' corpus: 2,000 files, sizes log-uniform from 1 KiB to 8 MiB scaled to
# 100 MiB in all; half random bytes, half text-like, so unpacking has real work.
#   make-corpus.py <folder>
import os
import random
import sys

root = sys.argv[1]
rng = random.Random(7)
sizes = [int(2 ** rng.uniform(10, 23)) for _ in range(2000)]
scale = 100 * 1024 * 1024 / sum(sizes)
sizes = [max(1, int(s * scale)) for s in sizes]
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
print("corpus: %d files, %.1f MiB" % (len(sizes), sum(sizes) / 1048576))
