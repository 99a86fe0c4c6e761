#!/usr/bin/env python3
"""Recomputes the result of every loop at pass scale 100 after 1, 2 and 3
passes, without the program's code, and prints the bit patterns that
tests/unit/loops/test_loops.cpp expects.

N1, N2, N3, N4, N6 and N7 are plain IEEE double and 32-bit integer
arithmetic: Python's floats are IEEE doubles rounded to nearest even, one
rounding per operation, which is exactly what the loops do.

N5 and N8 carry their sine, cosine, arctangent, logarithm and powers of two at
the x87's extended precision into a step that rounds once to double. They are
computed by x87_reference.cpp, a small program of its own (one x87
instruction per function, the arithmetic in long double under 53-bit
precision control), which this script compiles and runs. When mpmath is
installed the script also evaluates N5 and N8 with every function value the
exact value correctly rounded to a 64-bit significand, and says whether the
x87 agrees.

Usage: recompute.py [--cxx COMPILER] [--check TEST_SOURCE]
With --check, exits 1 unless TEST_SOURCE holds exactly these bit patterns.
"""
import argparse
import functools
import os
import re
import struct
import subprocess
import sys
import tempfile

print = functools.partial(print, flush=True)

PASS_SCALE = 100
PASS_COUNTS = (1, 2, 3)


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def wrap32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def after_passes(passes, factor_start=0.49999975):
    """The factor each pass uses: reset to 1 - factor after every pass."""
    factor = factor_start
    used = []
    for _ in range(passes):
        used.append(factor)
        factor = 1.0 - factor
    return used, factor


def n1_n2(passes):
    c0, c1, c2, c3 = 1.0, -1.0, -1.0, -1.0
    factors, _ = after_passes(passes)
    for t in factors:
        for _ in range(10 * 12 * PASS_SCALE):
            c0 = (((c0 + c1) + c2) - c3) * t
            c1 = (((c0 + c1) - c2) + c3) * t
            c2 = (((c0 - c1) + c2) + c3) * t
            c3 = (((c1 - c0) + c2) + c3) * t
    n1 = c3
    factors, _ = after_passes(passes)  # N2 starts again from 0.49999975
    for t in factors:
        for _ in range(14 * PASS_SCALE):
            for _ in range(6):
                c0 = (((c0 + c1) + c2) - c3) * t
                c1 = (((c0 + c1) - c2) + c3) * t
                c2 = (((c0 - c1) + c2) + c3) * t
                c3 = (((c1 - c0) + c2) + c3) / 2.0
    return n1, c3


def n3(passes):
    state = 1
    for _ in range(passes * 345 * PASS_SCALE):
        state = 2 if state == 1 else 3
        state = 0 if state > 2 else 1
        state = 1 if state < 1 else 0
    return float(state)


def n4(passes):
    cells = [1.0, -1.0, -1.0, -1.0]
    a, b, c = 1, 2, 3
    for _ in range(passes * 210 * PASS_SCALE):
        a = wrap32(wrap32(a * (b - a)) * (c - b))
        b = wrap32(wrap32(c * b) - wrap32((c - a) * b))
        c = wrap32((c - b) * (b + a))
        cells[c - 2] = float(wrap32(a + b + c))
        cells[b - 2] = float(wrap32(wrap32(a * b) * c))
    return cells[0] + cells[1]


def n6(passes):
    a = b = c = 1.0
    factor, factor_high = 0.49999975, 0.50000025
    for _ in range(passes * 899 * PASS_SCALE):
        a = (b + c) * factor
        b = (a + c) * factor_high
        c = (a + b) / 2.0
    return c


def n7(passes):
    cells = [1.0, 2.0, 3.0]
    for _ in range(passes * 616 * PASS_SCALE):
        cells[0] = cells[1]
        cells[1] = cells[2]
        cells[2] = cells[0]
    return cells[2]


def x87_results(cxx):
    """N5 and N8 from the separate x87 program: {passes: (n5_bits, n8_bits)}."""
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "x87_reference")
        subprocess.run([cxx, "-O1", "-std=c++17", "-Wall", "-Wextra", "-o", program,
                        os.path.join(here, "x87_reference.cpp")], check=True)
        out = subprocess.run([program] + [str(p) for p in PASS_COUNTS], check=True,
                             capture_output=True, text=True).stdout
    results = {}
    for line in out.split("\n"):
        if line:
            passes, n5, n8 = line.split()
            results[int(passes)] = (int(n5, 16), int(n8, 16))
    return results


def correctly_rounded(passes_list):
    """N5 and N8 with every function value correctly rounded to 64 bits, or None."""
    try:
        import mpmath
    except ImportError:
        return None
    mp = mpmath.mp
    mp.prec = 200

    def r64(value):
        sign, man, exp, bc = value._mpf_
        return mpmath.mpf(mpmath.libmp.normalize(sign, man, exp, bc, 64, "n"))

    def d(value):  # round once to double, to nearest even
        return mpmath.libmp.to_float(value._mpf_, rnd="n") if isinstance(value, mpmath.mpf) else value

    out = {}
    for passes in passes_list:
        a = b = 0.5
        factors, _ = after_passes(passes)
        for t in factors:
            for _ in range(32 * PASS_SCALE - 1):
                for which in (0, 1):
                    g = a if which == 0 else b
                    s = a + b
                    dd = a - b
                    den = d(r64(mpmath.cos(s)) + r64(mpmath.cos(dd)))
                    den = den - 1.0
                    num = d(2.0 * r64(mpmath.sin(g)))
                    num = d(num * r64(mpmath.cos(g)))
                    q = num / den
                    new = d(t * r64(mpmath.atan(q)))
                    if which == 0:
                        a = new
                    else:
                        b = new
        level = 0.75
        log2e = r64(1 / mpmath.log(2))
        for _ in range(passes * 93 * PASS_SCALE):
            v = d(r64(mpmath.log(level)) / 0.50000025) * 0.5
            w = d(v * log2e)
            i = float(int(w))
            f = w - i
            h = d(1 + r64(mpmath.power(2, f) - 1))
            level = h * 2.0 ** i
        out[passes] = (bits(b), bits(level))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    parser.add_argument("--check")
    parser.add_argument("--no-mpmath", action="store_true")
    args = parser.parse_args()

    _, factor_after_two = after_passes(2)
    print("factor after two passes: %.17g (%016X), 0.49999975 is %016X"
          % (factor_after_two, bits(factor_after_two), bits(0.49999975)))

    x87 = x87_results(args.cxx)
    table = {}
    for passes in PASS_COUNTS:
        first, second = n1_n2(passes)
        table[passes] = [bits(first), bits(second), bits(n3(passes)), bits(n4(passes)),
                         x87[passes][0], bits(n6(passes)), bits(n7(passes)), x87[passes][1]]
        print("passes %d: " % passes + " ".join("N%d %016X" % (n + 1, v)
                                                 for n, v in enumerate(table[passes])))

    if not args.no_mpmath:
        exact = correctly_rounded(PASS_COUNTS)
        if exact is None:
            print("mpmath not installed: N5 and N8 not compared with correctly rounded functions")
        else:
            for passes in PASS_COUNTS:
                n5, n8 = exact[passes]
                print("passes %d, correctly rounded functions: N5 %016X%s N8 %016X%s" % (
                    passes, n5, "" if n5 == table[passes][4] else " (x87 differs)",
                    n8, "" if n8 == table[passes][7] else " (x87 differs)"))

    if args.check:
        with open(args.check) as source:
            text = source.read()
        found = {}
        for passes, row in re.findall(r"\{(\d+),\s*\{(0x[0-9A-Fa-f]+(?:,\s*0x[0-9A-Fa-f]+){7})\}\}",
                                      text):
            found[int(passes)] = [int(v, 16) for v in re.split(r",\s*", row)]
        if found != table:
            print("%s does not hold these values: it has %s" % (args.check, {
                p: ["%016X" % v for v in row] for p, row in found.items()}))
            return 1
        print("%s holds these values" % args.check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
