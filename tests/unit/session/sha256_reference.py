#!/usr/bin/env python3
"""Our SHA-256 (sha256_dump FILE...) against Python's hashlib, on files of
every length from 0 to 300 bytes (each side of the 55-, 56- and 64-byte
padding edges, several blocks), and of 1 MiB and 1 MiB + 1, of seeded random
bytes. Usage: sha256_reference.py SHA256_DUMP"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile

dump = sys.argv[1]
generator = random.Random(20261214)
lengths = list(range(301)) + [1 << 20, (1 << 20) + 1]
with tempfile.TemporaryDirectory() as folder:
    names, expected = [], []
    for length in lengths:
        data = generator.randbytes(length)
        name = os.path.join(folder, f"m{length}")
        with open(name, "wb") as out:
            out.write(data)
        names.append(name)
        expected.append(hashlib.sha256(data).hexdigest())
    got = subprocess.run([dump] + names, capture_output=True, text=True, check=True).stdout.split()
failed = [length for length, a, b in zip(lengths, got, expected) if a != b]
if len(got) != len(expected) or failed:
    print(f"FAIL: {len(got)} digests for {len(expected)} files; differ at lengths {failed[:10]}")
    sys.exit(1)
print(f"{len(lengths)} digests equal to hashlib's")
