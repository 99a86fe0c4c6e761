#include "portable_extended.h"
#include "portable_extended_constants.h"

#include <cmath>
#include <cstring>

namespace whetstone {

namespace {

// ---------------------------------------------------------------------------
// Error-free transformations and double-double arithmetic

inline Extended two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// For |a| >= |b| or a = 0.
inline Extended fast_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

inline Extended two_product(double a, double b)
{
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

inline Extended negate(Extended x)
{
    return {-x.hi, -x.lo};
}

inline Extended dd_add(Extended x, Extended y)
{
    Extended s = two_sum(x.hi, y.hi);
    const Extended t = two_sum(x.lo, y.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

inline Extended dd_add(Extended x, double y)
{
    Extended s = two_sum(x.hi, y);
    s.lo += x.lo;
    return fast_two_sum(s.hi, s.lo);
}

// c + x y in one step, for a Horner step of the series below, whose
// coefficient c outweighs x y: no cancellation, so the low parts are simply
// gathered, and the product is not normalised on its own.
inline Extended dd_multiply_add(Extended x, Extended y, Extended c)
{
    const Extended p = two_product(x.hi, y.hi);
    Extended s = two_sum(c.hi, p.hi);
    s.lo += (p.lo + c.lo) + (x.hi * y.lo + x.lo * y.hi);
    return fast_two_sum(s.hi, s.lo);
}

inline Extended dd_mul(Extended x, Extended y)
{
    Extended p = two_product(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return fast_two_sum(p.hi, p.lo);
}

inline Extended dd_mul(Extended x, double y)
{
    Extended p = two_product(x.hi, y);
    p.lo += x.lo * y;
    return fast_two_sum(p.hi, p.lo);
}

inline Extended from_pair(const double pair[2])
{
    return {pair[0], pair[1]};
}

// sum over k < terms of (+-1)^k z^k / (first + step k)!, the signs alternating
// when `alternating`. The first `dd_terms` coefficients take part in
// double-double arithmetic; the later ones, whose contributions lie below
// 2^-53 of the sum, in double.
Extended factorial_series(Extended z, int first, int step, bool alternating, int terms,
                          int dd_terms)
{
    auto coefficient_sign = [alternating](int k) { return alternating && (k & 1) ? -1.0 : 1.0; };
    double tail = 0.0;
    for (int k = terms - 1; k >= dd_terms; --k)
        tail = tail * z.hi + coefficient_sign(k) * inverse_factorial[first + step * k][0];
    Extended sum = {tail, 0.0};
    for (int k = dd_terms - 1; k >= 0; --k) {
        const double sign = coefficient_sign(k);
        const double* c = inverse_factorial[first + step * k];
        sum = dd_multiply_add(sum, z, Extended{sign * c[0], sign * c[1]});
    }
    return sum;
}

// ---------------------------------------------------------------------------
// Bits of doubles

inline uint64_t bits_of(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double from_bits(uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The neighbour of a finite nonzero y in the direction of the sign of `toward`.
inline double neighbour(double y, double toward)
{
    if (y == 0.0) return std::nextafter(y, toward > 0 ? 1.0 : -1.0);
    const bool away_from_zero = (y > 0) == (toward > 0);
    return from_bits(bits_of(y) + static_cast<uint64_t>(away_from_zero ? 1 : -1));  // -1 wraps
}

// The sign of the exact sum of n doubles (n <= 8): the terms are grown into a
// nonoverlapping expansion of increasing magnitude, whose largest nonzero
// component carries the sign of the whole.
int sign_of_sum(const double* terms, int n)
{
    double expansion[8];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        double q = terms[i];
        for (int j = 0; j < m; ++j) {
            const Extended s = two_sum(q, expansion[j]);
            q = s.hi;
            expansion[j] = s.lo;
        }
        expansion[m++] = q;
    }
    for (int j = m - 1; j >= 0; --j)
        if (expansion[j] != 0) return expansion[j] > 0 ? 1 : -1;
    return 0;
}

// The sign of (t[0] + ... + t[n-1]) - (y + h) * scale, exactly.
int compare_exact(const double* t, int n, double y, double h, double scale)
{
    double terms[8];
    for (int i = 0; i < n; ++i) terms[i] = t[i];
    const Extended product = two_product(y, scale);
    terms[n] = -product.hi;
    terms[n + 1] = -product.lo;
    terms[n + 2] = -(h * scale);  // h is half a gap, a power of two: exact
    return sign_of_sum(terms, n + 3);
}

// Whether `approx`, a normalised double-double within 2^-100 (relative) of
// an exact value X, leaves X's rounding to double in doubt: X may lie within
// 2^-96 of a point halfway between two doubles. Otherwise approx.hi is X
// rounded to nearest.
inline bool near_halfway(Extended approx)
{
    if (approx.lo == 0.0 || !std::isfinite(approx.hi)) return false;
    const double half_gap = std::fabs(neighbour(approx.hi, approx.lo) - approx.hi) * 0.5;
    return std::fabs(std::fabs(approx.lo) - half_gap) <= std::fabs(approx.hi) * 0x1p-96;
}

// The exact value X = (t[0] + ... + t[n-1]) / scale rounded once to double,
// to nearest, ties to even, where near_halfway(approx): the exact terms decide
// on which side of y = approx.hi X lies and on which side of the halfway point.
double round_exactly(Extended approx, const double* t, int n, double scale)
{
    const double y = approx.hi;
    const double orientation = scale < 0 ? -1.0 : 1.0;
    const int side = compare_exact(t, n, y, 0.0, scale) * static_cast<int>(orientation);
    if (side == 0) return y;
    const double other = neighbour(y, side);
    const double h = (other - y) * 0.5;
    const int beyond = compare_exact(t, n, y, h, scale) * static_cast<int>(orientation) * side;
    if (beyond < 0) return y;
    if (beyond > 0) return other;
    return (bits_of(y) & 1) == 0 ? y : other;  // a tie: the even significand
}

// ---------------------------------------------------------------------------
// The functions in double-double

const double two_over_pi = 0x1.45f306dc9c883p-1;
const double reduction_limit = 0x1p20;

// x - k pi/2 for the k nearest x / (pi/2), with the quadrant k mod 4.
Extended reduce_quarter_turns(double x, int* quadrant)
{
    const double k = std::nearbyint(x * two_over_pi);
    *quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    if (k == 0) return {x, 0.0};
    const Extended p0 = two_product(k, half_pi_parts[0]);
    Extended r = two_sum(x - p0.hi, -p0.lo);  // x - p0.hi is exact: x lies within a factor 2 of it
    r = dd_add(r, negate(two_product(k, half_pi_parts[1])));
    r = dd_add(r, negate(two_product(k, half_pi_parts[2])));
    return dd_add(r, -k * half_pi_parts[3]);
}

// Sine and cosine of r, |r| <= pi/4 (and a little more): r = j/64 + t with
// |t| <= 1/128, sin t and cos t from their series, and the angle-sum formulas
// with sin(j/64) and cos(j/64) from the table.
void sin_cos_of_reduced(Extended r, Extended* sine, Extended* cosine)
{
    const double j = std::nearbyint(r.hi * 64);
    const Extended t = two_sum(r.hi - j * 0x1p-6, r.lo);  // r.hi - j/64 is exact
    const Extended z = dd_mul(t, t);
    const Extended sin_t = dd_mul(t, factorial_series(z, 1, 2, true, 6, 3));
    const Extended cos_t = factorial_series(z, 0, 2, true, 6, 4);
    if (j == 0) {
        *sine = sin_t;
        *cosine = cos_t;
        return;
    }
    const int index = static_cast<int>(std::fabs(j));
    const Extended sin_j =
        j > 0 ? from_pair(sin_cos_table[index][0]) : negate(from_pair(sin_cos_table[index][0]));
    const Extended cos_j = from_pair(sin_cos_table[index][1]);
    *sine = dd_add(dd_mul(sin_j, cos_t), dd_mul(cos_j, sin_t));
    *cosine = dd_add(dd_mul(cos_j, cos_t), negate(dd_mul(sin_j, sin_t)));
}

void sin_cos_dd(double x, Extended* sine, Extended* cosine)
{
    int quadrant;
    const Extended r = reduce_quarter_turns(x, &quadrant);
    Extended s, c;
    sin_cos_of_reduced(r, &s, &c);
    // The four quadrants as a table.
    // clang-format off
    switch (quadrant) {
    case 0: *sine = s; *cosine = c; break;
    case 1: *sine = c; *cosine = negate(s); break;
    case 2: *sine = negate(s); *cosine = negate(c); break;
    default: *sine = negate(c); *cosine = s; break;
    }
    // clang-format on
}

// e^x - 1 for |x| <= ln 2: x = j ln2/256 + r with |r| <= ln2/512, and
// e^x - 1 = T + (1 + T)(e^r - 1) with T = 2^(j/256) - 1 from the table.
Extended exp_minus_one_dd(Extended x)
{
    const double j = std::nearbyint(x.hi * inverse_ln2_times_256);
    const Extended r = dd_add(x, negate(dd_mul(from_pair(ln2_over_256_dd), j)));
    const Extended em = dd_mul(r, factorial_series(r, 1, 1, false, 9, 5));
    if (j == 0) return em;
    const Extended table = from_pair(exp2_minus_one_table[static_cast<int>(j) + 256]);
    return dd_add(table, dd_add(em, dd_mul(table, em)));
}

// ---------------------------------------------------------------------------
// The fast evaluations: a table, a short series in double and few
// renormalisations. Each gives an approximation within a fixed absolute bound
// of the exact value on its domain (tests/unit/loops/extended_error_bounds.py
// derives each bound from the code's operations and the tables, in decimal
// arithmetic), or nothing outside it. Rounded to 64 bits it is the correctly
// rounded value wherever every value within the bound rounds alike; elsewhere
// (a few values in a thousand) the double-double functions above decide.

// The bounds the script checks, absolute.
constexpr double sin_cos_bound = 0x1p-76;
constexpr double atan_bound = 0x1p-76;
constexpr double ln_bound = 0x1p-75;
constexpr double exp2_minus_one_bound = 0x1p-76;

// The correctly rounded 64-bit value of an X within `bound` of v (|v.lo| at
// most half an ulp of v.hi), when every value within the bound rounds to the
// same 64-bit significand; false when X may lie near a halfway point, or is
// too small or not finite to say.
inline bool round_to_extended_within(Extended v, double bound, Extended* out)
{
    const uint64_t bits = bits_of(v.hi);
    const int exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFull) == 0;
    const bool below = (v.lo < 0) == (v.hi > 0);
    const int spacing_field = exponent_field - 63 - (power_of_two && below ? 1 : 0);
    if (spacing_field <= 0 || exponent_field == 0x7FF) return false;
    const double spacing = from_bits(static_cast<uint64_t>(spacing_field) << 52);
    const double shifter = spacing * 0x1.8p52;
    const double lo_rounded = (v.lo + shifter) - shifter;
    // Twice the bound: next to a power of two, X may lie on the other side
    // of v.hi, where the spacing differs by a factor 2.
    if (!(std::fabs(v.lo - lo_rounded) + 2 * bound < 0.5 * spacing)) return false;
    *out = fast_two_sum(v.hi, lo_rounded);
    return true;
}

const double round_shifter = 0x1.8p52;

// 128 x rounded to the nearest integer j, |128 x| < 2^51: j as a double and as an int.
inline double nearest_128th(double x, int* j)
{
    const double k = x * 128 + round_shifter;
    *j = static_cast<int>(static_cast<int64_t>(bits_of(k)) -
                          static_cast<int64_t>(bits_of(round_shifter)));
    return k - round_shifter;
}

// t = x - j/128, |t| <= 1/256, with cos t = 1 + w as a double-double and
// sin t = t + sin_tail.
struct SmallAngle {
    double t;
    Extended cos_t;
    double sin_tail;
};

inline SmallAngle small_angle(double x, int* j)
{
    const double t = x - nearest_128th(x, j) * 0x1p-7;  // exact
    const Extended z = two_product(t, t);
    // Taylor series: t^9/9! and t^10/10! lie below 2^-90.
    const double cos_series =
        std::fma(z.hi, std::fma(z.hi, 0x1.a01a01a01a01ap-16, -0x1.6c16c16c16c17p-10),
                 0x1.5555555555555p-5);  // 1/24 - z/720 + z^2/40320
    const double sin_series =
        std::fma(z.hi, std::fma(z.hi, -0x1.a01a01a01a01ap-13, 0x1.1111111111111p-7),
                 -0x1.5555555555555p-3);  // -1/6 + z/120 - z^2/5040
    const Extended one_minus_half_z = fast_two_sum(1.0, -0.5 * z.hi);
    const double cos_low = std::fma(z.hi * z.hi, cos_series, -0.5 * z.lo);
    return {t, {one_minus_half_z.hi, one_minus_half_z.lo + cos_low}, (t * z.hi) * sin_series};
}

// p cos t + q sin t, for p and q from the table.
inline Extended angle_sum(Extended p, Extended q, const SmallAngle& a)
{
    const Extended pc = two_product(p.hi, a.cos_t.hi);
    const Extended qt = two_product(q.hi, a.t);
    const Extended h = two_sum(pc.hi, qt.hi);
    const double small =
        ((h.lo + pc.lo) + (qt.lo + p.lo * a.cos_t.hi)) + (p.hi * a.cos_t.lo + q.lo * a.t);
    return fast_two_sum(h.hi, std::fma(q.hi, a.sin_tail, small));
}

// |x| < 2: x = j/128 + t and the angle-sum formulas.
bool sin_cos_fast(double x, Extended* sine, Extended* cosine)
{
    const double ax = std::fabs(x);
    if (!(ax < 2.0)) return false;
    int j;
    const SmallAngle a = small_angle(ax, &j);
    const Extended s = from_pair(sin_cos_128[j][0]), c = from_pair(sin_cos_128[j][1]);
    const Extended sine_of_ax = angle_sum(s, c, a);
    *sine = x < 0 ? negate(sine_of_ax) : sine_of_ax;
    *cosine = angle_sum(c, negate(s), a);
    return true;
}

bool cos_fast(double x, Extended* cosine)
{
    const double ax = std::fabs(x);
    if (!(ax < 2.0)) return false;
    int j;
    const SmallAngle a = small_angle(ax, &j);
    *cosine = angle_sum(from_pair(sin_cos_128[j][1]), negate(from_pair(sin_cos_128[j][0])), a);
    return true;
}

// |x| < 2: atan |x| = atan c + atan u with c = j/128 and u = (|x| - c) / (1 + |x| c),
// |u| <= 1/256.
bool atan_fast(double x, Extended* result)
{
    const double ax = std::fabs(x);
    if (!(ax < 2.0)) return false;
    int j;
    const double c = nearest_128th(ax, &j) * 0x1p-7;
    const double n = ax - c;  // exact
    const Extended xc = two_product(ax, c);
    const Extended d = two_sum(1.0, xc.hi);
    const double d_lo = d.lo + xc.lo;
    const double inverse = 1.0 / d.hi;
    const double u = n * inverse;
    const double u_lo = std::fma(-u, d_lo, std::fma(-u, d.hi, n)) * inverse;
    const double v = u * u;
    // Taylor series: u^11/11 lies below 2^-91.
    const double series = std::fma(
        v,
        std::fma(v, std::fma(v, 0x1.c71c71c71c71cp-4, -0x1.2492492492492p-3), 0x1.999999999999ap-3),
        -0x1.5555555555555p-2);  // -1/3 + v/5 - v^2/7 + v^3/9
    const Extended table = from_pair(atan_128[j]);
    const Extended h = fast_two_sum(table.hi, u);  // table.hi is 0 or above 2^-7
    // atan(u + u_lo) = atan u + u_lo (1 - u^2) to the precision kept.
    const double low = ((h.lo + table.lo) + std::fma(-v, u_lo, u_lo)) + (u * v) * series;
    const Extended a = fast_two_sum(h.hi, low);
    *result = x < 0 ? negate(a) : a;
    return true;
}

// Normal positive x = m 2^e, m in [1, 2): with c from the table near 1/m,
// ln x = e' ln 2 + ln(1/c or 1/(2c)) + log1p(m c - 1), |m c - 1| <= 2^-8.
bool ln_fast(double x, Extended* result)
{
    if (!(x >= 0x1p-1022) || !(x <= 0x1.fffffffffffffp1023)) return false;
    const uint64_t bits = bits_of(x);
    const int j = static_cast<int>((bits >> 45) & 127);
    const int e = static_cast<int>(bits >> 52) - 1023 + (j >= 64 ? 1 : 0);
    const double m = from_bits((bits & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const double c = log_table[j][0];
    const double p = m * c;
    const double r = p - 1.0;  // exact; r + r_lo = m c - 1 exactly
    const double r_lo = std::fma(m, c, -p);
    const Extended r2 = two_product(r, r);
    const Extended a = fast_two_sum(r, -0.5 * r2.hi);
    // Taylor series of log1p(r) - r + r^2/2 = r^3 (1/3 - r/4 + ... + r^6/9): r^10/10 lies below 2^-83.
    const double r4 = r2.hi * r2.hi;
    const double series = std::fma(
        r4, std::fma(r2.hi, 0x1.c71c71c71c71cp-4, std::fma(r, -0x1p-3, 0x1.2492492492492p-3)),
        std::fma(r2.hi, std::fma(r, -0x1.5555555555555p-3, 0x1.999999999999ap-3),
                 std::fma(r, -0x1p-2, 0x1.5555555555555p-2)));
    // log1p(r + r_lo) = log1p r + r_lo (1 - r + r^2 - r^3) to the precision kept.
    const double r_lo_term = r_lo * std::fma(-r, std::fma(-r, 1.0 - r, 1.0), 1.0);
    const double ed = static_cast<double>(e);
    const Extended base = two_sum(ed * ln2_parts[0], log_table[j][1]);  // e ln2_parts[0] is exact
    const double base_lo = base.lo + std::fma(ed, ln2_parts[1], log_table[j][2]);
    const Extended h = two_sum(base.hi, a.hi);
    const double low =
        (((h.lo + base_lo) + a.lo) + std::fma(-0.5, r2.lo, r_lo_term)) + (r * r2.hi) * series;
    *result = fast_two_sum(h.hi, low);
    return true;
}

// |f| <= 1: f = j/128 + t, |t| <= 1/256, 2^f - 1 = (2^(j/128) - 1) + 2^(j/128) (e^y - 1)
// with y = t ln 2.
bool exp2_minus_one_fast(double f, Extended* result)
{
    if (!(std::fabs(f) <= 1.0)) return false;
    int j;
    const double t = f - nearest_128th(f, &j) * 0x1p-7;  // exact
    const double y = t * ln2_dd[0];
    const double y_lo = std::fma(t, ln2_dd[1], std::fma(t, ln2_dd[0], -y));
    const Extended y2 = two_product(y, y);
    const Extended e = fast_two_sum(y, 0.5 * y2.hi);
    // Taylor series of e^y - 1 - y - y^2/2 = y^3 (1/6 + y/24 + ... + y^4/5040): y^8/8! lies below 2^-83.
    const double series =
        std::fma(y2.hi * y2.hi, 0x1.a01a01a01a01ap-13,
                 std::fma(y2.hi, std::fma(y, 0x1.6c16c16c16c17p-10, 0x1.1111111111111p-7),
                          std::fma(y, 0x1.5555555555555p-5, 0x1.5555555555555p-3)));
    // e^(y + y_lo) - 1 = e^y - 1 + y_lo (1 + y + y^2/2) to the precision kept.
    const double e_lo = ((e.lo + 0.5 * y2.lo) + std::fma(y_lo, e.hi, y_lo)) + (y * y2.hi) * series;
    const Extended power = from_pair(exp2_128[j + 128]);
    const double power_minus_one = power.hi - 1.0;  // exact
    const Extended pe = two_product(power.hi, e.hi);
    const Extended h = fast_two_sum(power_minus_one, pe.hi);  // 0, or above 2^-8 > |pe.hi|
    const double low = ((h.lo + power.lo) + pe.lo) + std::fma(power.hi, e_lo, power.lo * e.hi);
    *result = fast_two_sum(h.hi, low);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The functions rounded to a 64-bit significand

Extended round_to_extended(double hi, double lo)
{
    const Extended v = fast_two_sum(hi, lo);
    if (v.lo == 0.0 || !std::isfinite(v.hi)) return {v.hi, 0.0};
    // The spacing of 64-bit significands at hi: 2^-11 of a double's, or half
    // that just below a power of two.
    const uint64_t bits = bits_of(v.hi);
    const int exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFull) == 0;
    const bool below = (v.lo < 0) == (v.hi > 0);
    const int spacing_field = exponent_field - 63 - (power_of_two && below ? 1 : 0);
    if (spacing_field <= 0) return v;  // too small to matter here: kept as it is
    const double spacing = from_bits(static_cast<uint64_t>(spacing_field) << 52);
    // Rounds lo to a multiple of the spacing, ties to even: hi is an even
    // multiple, so the evenness is that of the whole significand.
    const double shifter = spacing * 0x1.8p52;
    const double lo_rounded = (v.lo + shifter) - shifter;
    return fast_two_sum(v.hi, lo_rounded);
}

void extended_sin_cos(double x, Extended* sine, Extended* cosine)
{
    if (!(std::fabs(x) <= reduction_limit)) {
        *sine = {std::sin(x), 0.0};
        *cosine = {std::cos(x), 0.0};
        return;
    }
    Extended s, c;
    if (sin_cos_fast(x, &s, &c) && round_to_extended_within(s, sin_cos_bound, sine) &&
        round_to_extended_within(c, sin_cos_bound, cosine))
        return;
    sin_cos_dd(x, &s, &c);
    *sine = round_to_extended(s.hi, s.lo);
    *cosine = round_to_extended(c.hi, c.lo);
}

Extended extended_cos(double x)
{
    if (!(std::fabs(x) <= reduction_limit)) return {std::cos(x), 0.0};
    Extended s, c, rounded;
    if (cos_fast(x, &c) && round_to_extended_within(c, sin_cos_bound, &rounded)) return rounded;
    sin_cos_dd(x, &s, &c);
    return round_to_extended(c.hi, c.lo);
}

// One Newton step from the double arctangent y0: atan x = y0 + atan(u) with
// u = (x cos y0 - sin y0) / (cos y0 + x sin y0), so small (about 2^-53 of y0)
// that atan u = u to the precision kept.
Extended extended_atan(double x)
{
    Extended approx, rounded;
    if (atan_fast(x, &approx) && round_to_extended_within(approx, atan_bound, &rounded))
        return rounded;
    const double y0 = std::atan(x);
    if (!std::isfinite(x)) {
        const Extended half_pi = round_to_extended(half_pi_parts[0], half_pi_parts[1]);
        return std::isnan(x) ? Extended{y0, 0.0} : (x > 0 ? half_pi : negate(half_pi));
    }
    Extended s, c;
    sin_cos_dd(y0, &s, &c);
    const Extended numerator = dd_add(dd_mul(c, x), negate(s));
    const double u = numerator.hi / (c.hi + x * s.hi);
    const Extended y = two_sum(y0, u);
    return round_to_extended(y.hi, y.lo);
}

// ln x = e ln 2 + ln m with x = m 2^e, m in [sqrt(1/2), sqrt(2)); ln m by one
// Newton step from the double logarithm y0: ln m = y0 + log1p(w) with
// w = m e^-y0 - 1, about 2^-53 of y0, and log1p(w) = w - w^2/2 to the precision kept.
Extended extended_ln(double x)
{
    Extended approx, rounded;
    if (ln_fast(x, &approx) && round_to_extended_within(approx, ln_bound, &rounded)) return rounded;
    if (!(x >= 0x1p-1022) || !std::isfinite(x))
        return {std::log(x), 0.0};  // also below normal numbers
    // x = m 2^e from the bits: m in [1, 2) first, then halved above sqrt(2).
    const uint64_t bits = bits_of(x);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = from_bits((bits & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp0) {
        m *= 0.5;
        e += 1;
    }
    const double y0 = std::log(m);
    const Extended em = exp_minus_one_dd({-y0, 0.0});
    const Extended w = dd_add(dd_mul(em, m), m - 1.0);  // m - 1 is exact
    const Extended log1p_w = dd_add(w, -0.5 * w.hi * w.hi);
    Extended y = dd_add(log1p_w, y0);
    if (e != 0) y = dd_add(dd_mul(from_pair(ln2_dd), static_cast<double>(e)), y);
    return round_to_extended(y.hi, y.lo);
}

Extended extended_exp2_minus_one(double x)
{
    Extended approx, rounded;
    if (exp2_minus_one_fast(x, &approx) &&
        round_to_extended_within(approx, exp2_minus_one_bound, &rounded))
        return rounded;
    if (!(std::fabs(x) <= 1.0)) return {std::exp2(x) - 1.0, 0.0};
    const Extended v = exp_minus_one_dd(dd_mul(from_pair(ln2_dd), x));
    return round_to_extended(v.hi, v.lo);
}

Extended extended_log2e()
{
    return from_pair(log2e_64);
}

bool fast_evaluation(ExtendedFunction function, double x, Extended* value, double* bound)
{
    Extended other;
    switch (function) {
    case ExtendedFunction::sine:
        *bound = sin_cos_bound;
        return sin_cos_fast(x, value, &other);
    case ExtendedFunction::cosine:
        *bound = sin_cos_bound;
        return cos_fast(x, value);
    case ExtendedFunction::arctangent:
        *bound = atan_bound;
        return atan_fast(x, value);
    case ExtendedFunction::logarithm:
        *bound = ln_bound;
        return ln_fast(x, value);
    default:
        *bound = exp2_minus_one_bound;
        return exp2_minus_one_fast(x, value);
    }
}

// ---------------------------------------------------------------------------
// The consuming steps

double add_rounded(Extended a, Extended b)
{
    const Extended approx = dd_add(a, b);
    if (!near_halfway(approx)) return approx.hi;
    const double terms[4] = {a.hi, a.lo, b.hi, b.lo};
    return round_exactly(approx, terms, 4, 1.0);
}

double multiply_rounded(double factor, Extended x)
{
    const Extended approx = dd_mul(x, factor);
    if (!near_halfway(approx)) return approx.hi;
    const Extended high = two_product(factor, x.hi);
    const Extended low = two_product(factor, x.lo);
    const double terms[4] = {high.hi, high.lo, low.hi, low.lo};
    return round_exactly(approx, terms, 4, 1.0);
}

double divide_rounded(Extended x, double divisor)
{
    const double q1 = x.hi / divisor;
    const double remainder = std::fma(-q1, divisor, x.hi) + x.lo;
    const Extended approx = fast_two_sum(q1, remainder / divisor);
    if (!near_halfway(approx)) return approx.hi;
    const double terms[2] = {x.hi, x.lo};
    return round_exactly(approx, terms, 2, divisor);
}

// ---------------------------------------------------------------------------
// The loops' iterations

namespace {

// One statement of N5 for the angle g: factor * atan(divisor * sin g * cos g / (cos(a + b) + cos(a - b) - 1)).
inline double n5_statement(double g, double angle_a, double angle_b, double factor, double divisor)
{
    Extended sine, cosine;
    extended_sin_cos(g, &sine, &cosine);
    const double den =
        add_rounded(extended_cos(angle_a + angle_b), extended_cos(angle_a - angle_b)) - 1.0;
    const double num = multiply_rounded(multiply_rounded(divisor, sine), cosine);
    return multiply_rounded(factor, extended_atan(num / den));
}

}  // namespace

void n5_iterations_portable(double& angle_a, double& angle_b, double factor, double divisor,
                            int32_t count)
{
    double a = angle_a, b = angle_b;
    for (int32_t i = 0; i < count; ++i) {
        a = n5_statement(a, a, b, factor, divisor);
        b = n5_statement(b, a, b, factor, divisor);
    }
    angle_a = a;
    angle_b = b;
}

void n8_iterations_portable(double& level, double factor_high, int32_t count)
{
    double x = level;
    const Extended log2e = extended_log2e();
    const Extended one = {1.0, 0.0};
    for (int32_t k = 0; k < count; ++k) {
        const double v = divide_rounded(extended_ln(x), factor_high) * 0.5;
        const double w = multiply_rounded(v, log2e);
        const double i = std::trunc(w);
        const double f = w - i;  // exact
        const double h = add_rounded(one, extended_exp2_minus_one(f));
        x = i == 0 ? h : std::ldexp(h, static_cast<int>(i));
    }
    level = x;
}

}  // namespace whetstone
