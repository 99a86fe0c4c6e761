#!/usr/bin/env python3
"""Proves the error bounds of the fast evaluations in src/loops/portable_extended.cpp
(sine and cosine, arctangent, natural logarithm, 2^f - 1), independently of
the program: exact rational arithmetic (fractions) for the bounds, 60-digit
decimal arithmetic for the functions' values in the tables.

Each evaluation's operations are replayed on bounds: every value carries a
bound M on its magnitude and a bound E on its distance from the exact
quantity it stands for. A rounded operation adds at most u = 2^-53 of its
result's magnitude (round to nearest, normal range); the error-free steps
(two_product, two_sum, fast_two_sum with the larger operand first, x - j/128,
m c - 1 split in two) add nothing. To those come the tables' own errors,
measured here against the decimal values, the coefficients' distances from
1/k! or 1/k, and the series' remainders (Lagrange's bound, or the first
omitted term of an alternating series of decreasing terms).

The rounding check in the code passes only when twice the bound is below half
the spacing of 64-bit significands at the result, so only for results of
magnitude 2^-10 or more: the bound need hold only there, where the final
fast_two_sum has its larger operand first (its second is below 2^-24) and no
intermediate value comes near the subnormal range (each series' argument is 0
or above 2^-62 there, so every nonzero value is above 2^-300).

The script reads each bound and every series coefficient from the source and
each table from the constants header, so neither can change without this
check. Exits 1 if any bound fails. Usage: extended_error_bounds.py [SOURCE_DIR]
"""
import os
import re
import sys
from decimal import Decimal, getcontext
from fractions import Fraction as F

getcontext().prec = 60
u = F(1, 2 ** 53)
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..")
source = open(os.path.join(root, "src", "loops", "portable_extended.cpp")).read()
header = open(os.path.join(root, "src", "loops", "portable_extended_constants.h")).read()


def hexes(text):
    return [F(float.fromhex(h)) for h in re.findall(r"-?0x[0-9a-fA-F.]+p[-+]?\d+", text)]


def table(name, size):
    body = re.search(r"const double %s\[[^=]*= \{(.*?)\n\};" % name, header, re.S).group(1)
    values = hexes(body)
    if len(values) != size:
        sys.exit("%s: %d values, not %d" % (name, len(values), size))
    return values


def constant(name):
    return hexes(re.search(r"const double %s\[\d+\] = \{([^}]*)\}" % name, header).group(1))


def bound(name):
    return F(float.fromhex(re.search(r"constexpr double %s_bound = (0x1p-\d+);" % name, source).group(1)))


def function_body(signature):
    start = source.index(signature)
    return source[start:source.index("\n}\n", start)]


class V:
    """A computed value: |value| <= m, |value - exact| <= e."""

    def __init__(self, m, e=0):
        self.m, self.e = F(m), F(e)


def coefficient(stored, exact):
    return V(abs(stored), abs(stored - exact))


def add(a, b):
    s = a.m + b.m
    return V(s * (1 + u), a.e + b.e + u * s)


def product_error(a, b):
    return a.m * b.e + b.m * a.e + a.e * b.e


def mul(a, b):
    return V(a.m * b.m * (1 + u), product_error(a, b) + u * a.m * b.m)


def fma(a, b, c):
    s = a.m * b.m + c.m
    return V(s * (1 + u), product_error(a, b) + c.e + u * s)


def add_all(*terms):
    total = terms[0]
    for t in terms[1:]:
        total = add(total, t)
    return total


def series_coefficients(signature, exact):
    """The coefficients of a function's series as the source writes them, each
    checked against its exact value (a Fraction)."""
    body = function_body(signature)
    stored = {}
    for name, value in exact.items():
        matches = [h for h in hexes(body) if abs(h - value) <= abs(value) * 2 * u]
        if not matches:
            sys.exit("%s: no coefficient near %s" % (signature, name))
        stored[name] = coefficient(matches[0], value)
    return stored


def factorial(n):
    return 1 if n < 2 else n * factorial(n - 1)


def dec(f):
    return Decimal(f.numerator) / Decimal(f.denominator)


def dec_sin_cos(x):
    s, c, term, k = Decimal(0), Decimal(0), Decimal(1), 0
    while abs(term) > Decimal(10) ** -70:
        if k % 2:
            s += term if k % 4 == 1 else -term
        else:
            c += term if k % 4 == 0 else -term
        k += 1
        term *= x / k
    return s, c


def dec_atan(x):
    # atan x = 2 atan(x / (1 + sqrt(1 + x^2))), thrice, then the alternating series.
    y = x
    for _ in range(3):
        y = y / (1 + (1 + y * y).sqrt())
    total, power, k = Decimal(0), y, 1
    while abs(power) > Decimal(10) ** -70:
        total += power / k if k % 4 == 1 else -power / k
        power *= y * y
        k += 2
    return 8 * total


def pair_error(pair, exact):
    return F(abs(dec(pair[0]) + dec(pair[1]) - exact))


results = []


def report(name, total, claimed):
    ok = total <= claimed
    results.append(ok)
    print("%-14s error <= 2^%.2f, bound 2^%.0f: %s" % (name, log2(total), log2(claimed), "ok" if ok else "FAILED"))


def log2(f):
    import math
    return math.log2(f.numerator) - math.log2(f.denominator)


# ---------------------------------------------------------------------------
# Sine and cosine, |x| < 2: x = j/128 + t, |t| <= 1/256 (t exact).
def sin_cos():
    c = series_coefficients("inline SmallAngle small_angle", {
        "1/24": F(1, 24), "-1/720": F(-1, 720), "1/40320": F(1, 40320),
        "-1/6": F(-1, 6), "1/120": F(1, 120), "-1/5040": F(-1, 5040)})
    t_max = F(1, 256)
    t = V(t_max)
    z_hi = V(t_max ** 2 * (1 + u), u * t_max ** 2)            # t^2 rounded
    z_lo = V(u * t_max ** 2)                                   # exactly t^2 - z_hi
    cos_series = fma(z_hi, fma(z_hi, c["1/40320"], c["-1/720"]), c["1/24"])
    cos_low = fma(mul(z_hi, z_hi), cos_series, V(z_lo.m / 2))
    cos_t_lo = add(V(u), cos_low)                               # fast_two_sum(1, -z/2).lo + cos_low
    cos_t_hi = V(1)
    sin_series = fma(z_hi, fma(z_hi, c["-1/5040"], c["1/120"]), c["-1/6"])
    sin_tail = mul(mul(t, z_hi), sin_series)
    cos_remainder = t_max ** 10 / factorial(10)
    sin_remainder = t_max ** 9 / factorial(9)
    rows = table("sin_cos_128", 257 * 4)
    sines, sine_lows, cosines, cosine_lows = rows[0::4], rows[1::4], rows[2::4], rows[3::4]
    worst = F(0)
    for j in range(257):
        s_exact, c_exact = dec_sin_cos(Decimal(j) / 128)
        s_err = pair_error((sines[j], sine_lows[j]), s_exact)
        c_err = pair_error((cosines[j], cosine_lows[j]), c_exact)
        for (p_hi, p_lo, p_err), (q_hi, q_lo, q_err) in (
                ((sines[j], sine_lows[j], s_err), (cosines[j], cosine_lows[j], c_err)),
                ((cosines[j], cosine_lows[j], c_err), (-sines[j], -sine_lows[j], s_err))):
            p, q = V(abs(p_hi)), V(abs(q_hi))
            pl, ql = V(abs(p_lo)), V(abs(q_lo))
            # angle_sum: h = two_sum(p cos_t.hi, q t), all below exact but the last sums.
            h_lo = V(u * (p.m + q.m * t_max) * (1 + u))
            pc_lo, qt_lo = V(u * p.m), V(u * q.m * t_max)
            small = add(add(add(h_lo, pc_lo), add(qt_lo, mul(pl, cos_t_hi))),
                        add(mul(p, cos_t_lo), mul(ql, t)))
            final = fma(q, sin_tail, small)
            omitted = pl.m * cos_t_lo.m + ql.m * sin_tail.m     # p.lo cos_t.lo, q.lo sin_tail
            total = (final.e + omitted + p_err * 1 + q_err * t_max
                     + p.m * cos_remainder + q.m * sin_remainder)
            worst = max(worst, total)
    report("sine, cosine", worst, bound("sin_cos"))


# ---------------------------------------------------------------------------
# Arctangent, |x| < 2: c = j/128, n = |x| - c exact, |u| = |n| / (1 + |x| c) <= 1/256.
def arctangent():
    c = series_coefficients("bool atan_fast", {
        "-1/3": F(-1, 3), "1/5": F(1, 5), "-1/7": F(-1, 7), "1/9": F(1, 9)})
    u_max = F(1, 256)
    # U = n / D, D = 1 + |x| c: d.hi + d_lo is within 2u^2 |d.hi| of D (d_lo
    # rounded once). u = n (1/d.hi) is within 2u of n/d.hi, so the remainder's
    # two fmas round at 2u^2 |n| and 4u^2 |n| (|d_lo| <= 2u d.hi), and the
    # reciprocal multiplying it adds 8u^2 |n/d.hi|; u's own error times
    # d_lo/d.hi and the second-order term of n/(d.hi + d_lo) add 4u^2 each:
    # u + u_lo lies within (2 + 2 + 4 + 8 + 4 + 4) u^2 |U| (1 + 3u) of U.
    u_pair_error = 26 * u * u * u_max
    u_lo = V(6 * u * u_max)
    # The tail is evaluated at the double u, exactly atan u - u there; u_lo
    # carries the rest, through the derivative 1/(1 + u^2) = 1 - u^2 + ...
    uu = V(u_max * (1 + 8 * u))
    v = mul(uu, uu)
    series = fma(v, fma(v, fma(v, c["1/9"], c["-1/7"]), c["1/5"]), c["-1/3"])
    tail = mul(mul(uu, v), series)
    correction = fma(V(v.m), u_lo, u_lo)                       # u_lo (1 - v), v's own error tiny
    remainder = u_max ** 11 / 11 + (u_lo.m + u_pair_error) * u_max ** 4 + (u_lo.m + u_pair_error) ** 2
    rows = table("atan_128", 257 * 2)
    atans, atan_lows = rows[0::2], rows[1::2]
    worst_table = max(pair_error((atans[j], atan_lows[j]), dec_atan(Decimal(j) / 128)) for j in range(257))
    a_max = F(2)
    h_lo, table_lo = V(u * a_max), V(u * a_max)
    low = add(add(add(h_lo, table_lo), correction), tail)
    total = low.e + u_pair_error + remainder + worst_table + v.e * u_lo.m
    report("arctangent", total, bound("atan"))


# ---------------------------------------------------------------------------
# Logarithm, normal x = m 2^e: r + r_lo = m c - 1 exactly, |r_lo| <= u.
def logarithm():
    c = series_coefficients("bool ln_fast", {
        "1/3": F(1, 3), "-1/4": F(-1, 4), "1/5": F(1, 5), "-1/6": F(-1, 6),
        "1/7": F(1, 7), "-1/8": F(-1, 8), "1/9": F(1, 9)})
    rows = table("log_table", 128 * 3)
    cs, l_hi, l_lo = rows[0::3], rows[1::3], rows[2::3]
    r_max, worst_table = F(0), F(0)
    for j in range(128):
        for m in (1 + F(j, 128), 1 + F(j + 1, 128)):
            r_max = max(r_max, abs(m * cs[j] - 1) + u)
        exact = -(dec(cs[j]) * (1 if j < 64 else 2)).ln()
        worst_table = max(worst_table, pair_error((l_hi[j], l_lo[j]), exact))
    if r_max > F(1, 2 ** 8):
        sys.exit("logarithm: |m c - 1| reaches %s" % float(r_max))
    r = V(r_max)
    r_lo = V(u * (1 + r_max))                                  # |fma(m, c, -p)| <= u |p|
    r2_hi = V(r_max ** 2 * (1 + u), u * r_max ** 2)
    r4 = mul(r2_hi, r2_hi)
    series = fma(r4, fma(r2_hi, c["1/9"], fma(r, c["-1/8"], c["1/7"])),
                 fma(r2_hi, fma(r, c["-1/6"], c["1/5"]), fma(r, c["-1/4"], c["1/3"])))
    tail = mul(mul(r, r2_hi), series)
    one = V(1)
    inner = fma(V(r_max), fma(V(r_max), add(one, r), one), one)   # 1 - r (1 - r (1 - r))
    r_lo_term = mul(r_lo, inner)
    lo_terms = fma(V(F(1, 2)), V(u * r_max ** 2 * (1 + u)), r_lo_term)
    e_max = 1024
    ln2 = constant("ln2_parts")
    ln2_exact = Decimal(2).ln()
    ln2_error = F(abs(dec(ln2[0]) + dec(ln2[1]) + dec(ln2[2]) - ln2_exact))
    base_max = e_max * F(7, 10) + F(1, 2)
    base_lo = add(V(u * base_max), fma(V(e_max), V(abs(ln2[1])), V(max(abs(x) for x in l_lo))))
    h_lo = V(u * (base_max + 1))
    a_lo = V(u * r_max)
    low = add(add(add(add(h_lo, base_lo), a_lo), lo_terms), tail)
    remainder = (r_max ** 10 / 10 / (1 - r_max)
                 + r_lo.m * r_max ** 4 / (1 - r_max) + r_lo.m ** 2 / (1 - r_max - u) ** 2)
    total = low.e + remainder + worst_table + e_max * (ln2_error + abs(ln2[2]))
    report("logarithm", total, bound("ln"))


# ---------------------------------------------------------------------------
# 2^f - 1, |f| <= 1: f = j/128 + t, |t| <= 1/256 exact, y + y_lo = t ln 2.
def power_of_two_minus_one():
    c = series_coefficients("bool exp2_minus_one_fast", {
        "1/6": F(1, 6), "1/24": F(1, 24), "1/120": F(1, 120), "1/720": F(1, 720), "1/5040": F(1, 5040)})
    ln2 = constant("ln2_dd")
    ln2_error = F(abs(dec(ln2[0]) + dec(ln2[1]) - Decimal(2).ln()))
    t_max = F(1, 256)
    y_max = t_max * F(7, 10)
    y = V(y_max)
    # y = t ln2_hi rounded; y_lo = fma(t, ln2_lo, exact remainder), rounded once.
    y_lo = V(2 * u * y_max, u * 2 * u * y_max)
    y_pair_error = t_max * ln2_error + y_lo.e
    y2_hi = V(y_max ** 2 * (1 + u), u * y_max ** 2)
    series = fma(mul(y2_hi, y2_hi), c["1/5040"],
                 fma(y2_hi, fma(y, c["1/720"], c["1/120"]), fma(y, c["1/24"], c["1/6"])))
    tail = mul(mul(y, y2_hi), series)
    e_hi = V(y_max * F(101, 100), u * y_max)                   # y + y^2/2 rounded
    e_lo_terms = add(add(add(V(u * y_max), V(u * y_max ** 2 / 2)), fma(y_lo, e_hi, y_lo)), tail)
    e_lo_error_extra = y_lo.m * y_max ** 3 / 6 * 2 + y_lo.m ** 2 * 2   # y_lo (e^y - 1 - y - y^2/2), y_lo^2
    powers = table("exp2_128", 257 * 2)
    p_hi, p_lo = powers[0::2], powers[1::2]
    worst_table = F(0)
    for j in range(-128, 129):
        exact = Decimal(2) ** (Decimal(j) / 128)
        worst_table = max(worst_table, pair_error((p_hi[j + 128], p_lo[j + 128]), exact))
        # fast_two_sum(power - 1, power e.hi): the first is 0 or the larger.
        if j and abs(p_hi[j + 128] - 1) < p_hi[j + 128] * e_hi.m:
            sys.exit("2^f - 1: the sum at j = %d is out of order" % j)
    power = V(2)
    power_lo = V(u * 2)
    h_lo = V(u * 2)
    pe_lo = V(u * 2 * e_hi.m)
    low = add(add(add(h_lo, power_lo), pe_lo), fma(power, e_lo_terms, mul(power_lo, e_hi)))
    remainder = y_max ** 8 / factorial(8) * 2
    omitted = power_lo.m * e_lo_terms.m                         # power.lo e_lo
    total = (low.e + omitted + power.m * (remainder + y_pair_error * 2 + e_lo_error_extra)
             + worst_table * (1 + 2 * y_max))
    report("2^f - 1", total, bound("exp2_minus_one"))


sin_cos()
arctangent()
logarithm()
power_of_two_minus_one()
sys.exit(0 if all(results) else 1)
