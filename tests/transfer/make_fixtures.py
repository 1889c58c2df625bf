#!/usr/bin/python3
"""Fixture files for the transfer tests, made with Python's own zlib and hashlib so that the
expected values do not come from the code under test.

Usage: make_fixtures.py OUTDIR   (writes the files and expected.txt, "key value" lines)
"""
import hashlib
import os
import random
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
expected = {}


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def check(content, name):
    """The check value: MD5 over (hex MD5 of content + name) lower-cased, in code page 936, cut to
    as many bytes as the text has characters (UTF-16 units; these names are all in the BMP)."""
    text = (hashlib.md5(content).hexdigest() + name).lower()
    return hashlib.md5(text.encode("gbk")[:len(text)]).hexdigest()


rng = random.Random(1321)
three = bytes(rng.getrandbits(8) for _ in range(4096)) * (3 * 256)  # 3 MiB, compresses well
write("unpack3m.z", zlib.compress(three, 6))
write("unpack3m.raw", three)
exact = b"\x5a" * (64 * 1024 * 1024)  # exactly the largest size accepted
write("unpack64m.z", zlib.compress(exact, 9))
write("unpack70m.z", zlib.compress(b"\x00" * (70 * 1024 * 1024), 9))
write("notzlib.bin", b"PK\x03\x04 this is not a zlib stream " * 20)
truncated = zlib.compress(three, 6)
write("truncated.z", truncated[: len(truncated) // 2])

write("empty.bin", b"")
sample = bytes(rng.getrandbits(8) for _ in range(100_003))  # not a multiple of any block size
write("sample.bin", sample)
# Half random, half text, so it unpacks to more than it is.
mixed = sample + b"a line of text that repeats\r\n" * 20000
write("mixed.bin", mixed)
write("mixed.z", zlib.compress(mixed, 6))

expected["md5_of_md5_empty"] = hashlib.md5(hashlib.md5(b"").hexdigest().encode()).hexdigest()
expected["check_empty_qor.dll"] = check(b"", "qor.dll")
expected["check_sample_a.dat"] = check(sample, "a.dat")
expected["check_sample_none"] = check(sample, "")
expected["check_mixed_m.dat"] = check(mixed, "m.dat")
expected["sha256_mixed"] = hashlib.sha256(mixed).hexdigest()
# U+4E2D U+6587 take two bytes each in code page 936: the last two bytes ("ll") are cut off.
expected["check_empty_cjk"] = check(b"", "\u4e2d\u6587.dll")
expected["check_empty_cjk_uncut"] = hashlib.md5(
    (hashlib.md5(b"").hexdigest() + "\u4e2d\u6587.dll").encode("gbk")).hexdigest()

with open(os.path.join(out, "expected.txt"), "w") as f:
    for k, v in expected.items():
        f.write("%s %s\n" % (k, v))
