#!/usr/bin/env python3
"""The comparison's statistics checked against scipy on a table of cases.

Usage: significance_reference.py SIGNIFICANCE_DUMP

SIGNIFICANCE_DUMP (tests/unit/compare/significance_dump.cpp) reads the cases
as JSON and writes the library's answers; this script recomputes them with
scipy and prints a table: case, what, ours, scipy, difference.

- Mann-Whitney U: where we say exact, scipy.stats.permutation_test over every
  permutation with the U statistic (scipy.stats.mannwhitneyu 'exact' where no
  value repeats); otherwise mannwhitneyu 'asymptotic'. p-values to 1e-9
  relative.
- Median interval: the order statistics chosen with scipy.stats.binom.
- Ratio of medians, bootstrap BCa interval, checked twice (above 100 runs a
  side our resampled medians are drawn from their distribution, not value by
  value; the check against scipy's own draws covers that path too):
  * from our own 9999 resampled ratios, through scipy's BCa correction and
    numpy's percentile: this leaves out only the random draws, so it must
    agree to 1e-9 relative;
  * against scipy.stats.bootstrap with its own random draws. Each end is the
    q-quantile of 9999 random draws (q the BCa level): from one set of draws
    to another, the share of draws below a fixed value moves with the
    binomial standard deviation sigma = sqrt(q (1 - q) / 9999). So scipy is
    run with 20 seeds, their 200 000 draws pooled, and the share of pooled
    draws below our end must be within 4 sigma of the levels (ours and the
    seeds', whose spread holds the noise of the bias correction). Measured
    in shares, not in values, this holds where the medians take few values
    and the ends jump between them. With fixed seeds the test is
    deterministic; a correct build lands beyond 4 sigma at about 6 in
    100 000 per end. As a control, the same check must reject the plain
    percentile interval of our draws in some of the cases.
- The verdict, redone from scipy's p-value and interval (mean of the seeds),
  unless 1 lies within 4 sigma of an end (borderline: either is right).
- The normal quantile: scipy.special.ndtri.

Exit status 77 (test not run) when scipy is missing, 1 instead when CI=true.
"""
import json
import math
import os
import subprocess
import sys
import warnings

from scipy_or_not_run import np, special, stats  # noqa: E402 (or NOT RUN)

RESAMPLES = 9999
SEEDS = 20
P_TOLERANCE = 1e-9
SAME_DRAWS_TOLERANCE = 1e-9
NOISE_SIGMAS = 4


def rounded(values):
    return [round(float(v), 3) for v in values]


def make_cases():
    rng = np.random.default_rng(22)
    mwips = lambda n, centre, noise: rounded(rng.normal(centre, centre * noise, n))
    cases = [
        ("1 vs 1", [1000.0], [1010.0]),
        ("1 vs 3", [1000.0], [990.0, 1005.0, 1012.0]),
        ("2 vs 2", [1000.0, 1010.0], [995.0, 1020.0]),
        ("2 vs 3", [1000.0, 1010.0], [1030.0, 1040.0, 1035.0]),
        ("3 vs 3 apart", [1000.0, 1002.0, 1001.0], [1100.0, 1102.0, 1101.0]),
        ("3 vs 3 mixed", [1000.0, 1030.0, 1010.0], [1005.0, 1020.0, 1040.0]),
        ("equal samples", [100.0, 101.0, 102.0, 103.0, 104.0],
         [100.0, 101.0, 102.0, 103.0, 104.0]),
        ("all one value", [5.0, 5.0, 5.0], [5.0, 5.0, 5.0, 5.0]),
        ("ties 5 vs 5", [1000.0, 1000.0, 1010.0, 1020.0, 1020.0],
         [1000.0, 1010.0, 1010.0, 1030.0, 1040.0]),
        ("ties 10 vs 10", rounded(np.round(rng.normal(1000, 10, 10), -1)),
         rounded(np.round(rng.normal(1010, 10, 10), -1))),
        ("6 vs 6", mwips(6, 1000, 0.02), mwips(6, 1000, 0.02)),
        ("8 vs 9", mwips(8, 1000, 0.02), mwips(9, 1030, 0.02)),
        ("9 vs 8", mwips(9, 1000, 0.02), mwips(8, 1030, 0.02)),
        ("9 vs 9", mwips(9, 1000, 0.02), mwips(9, 1030, 0.02)),
        ("10 vs 10 same", mwips(10, 1000, 0.02), mwips(10, 1000, 0.02)),
        ("10 vs 10 -5 %", mwips(10, 1000, 0.02), mwips(10, 950, 0.02)),
        ("10 vs 10 +0.5 %", mwips(10, 1000, 0.005), mwips(10, 1005, 0.005)),
        ("4 vs 30", mwips(4, 1000, 0.02), mwips(30, 1010, 0.02)),
        ("30 vs 4 tie", [1000.0] + mwips(29, 1000, 0.02), [1000.0] + mwips(3, 970, 0.02)),
        ("20 vs 25 skewed", rounded(1000 - rng.exponential(20, 20)),
         rounded(990 - rng.exponential(20, 25))),
        # Figures as Whets.txt prints them tie: copies of one report each side.
        ("printed 3 vs 3", [19.1] * 3, [19.3] * 3),
        ("printed 4 vs 4", [19.1] * 4, [19.3] * 4),
        # Integer MWIPS whose middle values repeat: every left-out median is
        # the same, so the acceleration is undefined (percentile interval).
        ("equal jackknife 10 vs 10", [797.0, 798, 799, 800, 800, 800, 800, 801, 802, 803],
         [790.0, 792, 794, 795, 795, 795, 795, 796, 797, 799]),
        ("150 vs 150", mwips(150, 1000, 0.02), mwips(150, 1003, 0.02)),
        ("151 vs 120", mwips(151, 1000, 0.01), mwips(120, 990, 0.03)),
    ]
    return [{"name": n, "baseline": b, "other": o} for n, b, o in cases]


QUANTILES = [1e-12, 1e-6, 0.001, 0.025, 0.2, 0.5, 0.7, 0.975, 0.999999]


class Table:
    def __init__(self):
        self.rows = []
        self.failures = 0
        self.percentile_rejected = 0

    def add(self, case, what, ours, scipy_value, difference, ok):
        self.rows.append((case, what, ours, scipy_value, difference, "" if ok else "FAIL"))
        self.failures += 0 if ok else 1

    def print(self):
        head = ("case", "what", "ours", "scipy", "difference", "")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(6)]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
        print(line(head))
        print(line(["-" * w for w in widths]))
        for r in self.rows:
            print(line(r))


def relative(a, b):
    if a == b:
        return 0.0
    return abs(a - b) / max(abs(a), abs(b))


def fmt(x, digits=6):
    if x is None or (isinstance(x, float) and math.isnan(x)):
        return "-"
    return f"{x:.{digits}g}"


def ratio_statistic(baseline, other, axis=-1):
    return np.median(other, axis=axis) / np.median(baseline, axis=axis)


def median_interval(values):
    """The narrowest symmetric pair of order statistics covering >= 95 %."""
    x = np.sort(np.asarray(values))
    n = len(x)
    coverage = lambda k: 1 - 2 * stats.binom.cdf(k - 1, n, 0.5)
    k = 1
    while k + 1 <= (n + 1) // 2 and coverage(k + 1) >= 0.95:
        k += 1
    return x[k - 1], x[n - k], coverage(k)


def reference_p(b, o, exact):
    """The p-value by the method we say we used, from scipy alone."""
    if not exact:
        return float(stats.mannwhitneyu(b, o, alternative="two-sided", method="asymptotic").pvalue)
    if len(set(b + o)) == len(b + o):
        return float(stats.mannwhitneyu(b, o, alternative="two-sided", method="exact").pvalue)
    assert math.comb(len(b) + len(o), len(b)) <= 2_000_000, "too many permutations to check"
    u = lambda x, y, axis=-1: stats.mannwhitneyu(x, y, axis=axis).statistic
    return float(stats.permutation_test((b, o), u, permutation_type="independent", vectorized=True,
                                        n_resamples=np.inf, alternative="two-sided").pvalue)


def check_mann_whitney(table, case, ours):
    b, o = case["baseline"], case["other"]
    reference = reference_p(b, o, ours["exact"])
    case["reference_p"] = reference
    statistic = stats.mannwhitneyu(b, o, alternative="two-sided").statistic
    method = "exact" if ours["exact"] else "normal"
    diff = relative(ours["p"], reference)
    table.add(case["name"], f"Mann-Whitney p ({method})", fmt(ours["p"], 10),
              fmt(reference, 10), f"{diff:.1e}",
              diff <= P_TOLERANCE and ours["u"] == statistic)


def check_median(table, case, side):
    ours = case["result"][side + "_median"]
    low, high, coverage = median_interval(case[side])
    ok = (ours["low"] == low and ours["high"] == high
          and abs(ours["coverage"] - coverage) <= 1e-12 and ours["median"] == np.median(case[side])
          and ours["reached"] == (coverage >= 0.95))
    table.add(case["name"], f"median interval, {side}",
              f"[{fmt(ours['low'])}, {fmt(ours['high'])}] {ours['coverage']:.4f}",
              f"[{fmt(low)}, {fmt(high)}] {coverage:.4f}",
              f"{abs(ours['coverage'] - coverage):.1e}", ok)


def check_ratio(table, case):
    b, o = case["baseline"], case["other"]
    ours = case["result"]["ratio"]
    name = case["name"]
    expected_ratio = (float(np.median(o) / np.median(b)) if np.median(b) > 0 else math.nan)
    diff = relative(ours["ratio"], expected_ratio)
    table.add(name, "ratio of medians", fmt(ours["ratio"], 10), fmt(expected_ratio, 10),
              f"{diff:.1e}", diff <= 1e-15)
    if len(b) < 2 or len(o) < 2:
        # scipy's bootstrap needs two values a side: no interval either way.
        table.add(name, "ratio interval", "none" if not ours["has_interval"] else "given",
                  "refused (n < 2)", "", not ours["has_interval"])
        return None
    if not ours["has_interval"]:
        table.add(name, "ratio interval", "none", "should exist", "", False)
        return None

    # From our own resamples: BCa levels from scipy, or the percentile levels
    # where scipy's BCa is not defined (our `bca` false).
    resamples = np.asarray(ours["resamples"])
    method = "BCa" if ours["bca"] else "percentile"
    our_levels = levels_of(resamples, (b, o))
    scipy_bca = our_levels is not None
    if not scipy_bca:
        our_levels = [0.025, 0.975]
    low, high = np.percentile(resamples, [100 * v for v in our_levels])
    diff = max(relative(ours["low"], low), relative(ours["high"], high))
    table.add(name, f"ratio {method} interval, our draws",
              f"[{fmt(ours['low'], 8)}, {fmt(ours['high'], 8)}]",
              f"[{fmt(low, 8)}, {fmt(high, 8)}]", f"{diff:.1e}",
              diff <= SAME_DRAWS_TOLERANCE and scipy_bca == ours["bca"])

    # scipy's own draws, on as many seeds: where do our ends fall among them?
    ends, draws, levels = [], [], [our_levels]
    for seed in range(SEEDS):
        with np.errstate(all="ignore"), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            r = stats.bootstrap((np.asarray(b), np.asarray(o)), ratio_statistic,
                                n_resamples=RESAMPLES, vectorized=True, method=method,
                                random_state=seed)
        ends.append((r.confidence_interval.low, r.confidence_interval.high))
        draws.append(r.bootstrap_distribution)
        seed_levels = levels_of(r.bootstrap_distribution, (b, o)) if ours["bca"] else None
        levels.append(seed_levels or [0.025, 0.975])
    mean = np.mean(ends, axis=0)
    pooled = np.sort(np.concatenate(draws))
    levels = np.asarray(levels)
    deviations = [end_deviation(pooled, levels[:, i], end)
                  for i, end in enumerate((ours["low"], ours["high"]))]
    # The same check must reject the plain percentile interval of our draws
    # where BCa moves the levels well away from 2.5 % and 97.5 %.
    if ours["bca"]:
        percentile_ends = np.percentile(resamples, [2.5, 97.5])
        rejected = max(end_deviation(pooled, levels[:, i], end)
                       for i, end in enumerate(percentile_ends)) > NOISE_SIGMAS
        table.percentile_rejected += 1 if rejected else 0
    table.add(name, f"ratio {method} interval, scipy draws ({SEEDS} seeds)",
              f"[{fmt(ours['low'])}, {fmt(ours['high'])}]",
              f"[{fmt(mean[0])}, {fmt(mean[1])}]",
              f"{deviations[0]:.1f}, {deviations[1]:.1f} sigma",
              max(deviations) <= NOISE_SIGMAS)
    # Whether 1 lies within the noise of an end, where the verdict may go either way.
    share_below_one = np.searchsorted(pooled, 1.0) / len(pooled)
    borderline = any(
        abs(share_below_one - level) <= NOISE_SIGMAS * math.sqrt(level * (1 - level) / RESAMPLES)
        for level in levels.mean(axis=0))
    return mean, borderline


def end_deviation(pooled, levels, end):
    """How far, in sigma, the share of pooled draws below `end` lies outside the levels."""
    level = levels.mean()
    sigma = math.sqrt(level * (1 - level) / RESAMPLES)
    below = np.searchsorted(pooled, end, "left") / len(pooled)
    up_to = np.searchsorted(pooled, end, "right") / len(pooled)
    return max(0.0, levels.min() - up_to, below - levels.max()) / sigma


def jackknife_equal(data):
    """Whether on both sides every left-out ratio is exactly the same."""
    b, o = (np.asarray(d) for d in data)
    sides = ([ratio_statistic(np.delete(b, i), o) for i in range(len(b))],
             [ratio_statistic(b, np.delete(o, i)) for i in range(len(o))])
    return all(len(set(side)) == 1 for side in sides)


def levels_of(resamples, data):
    """scipy's BCa levels for these resampled ratios; None where BCa is not defined
    (scipy's own mean of equal left-out ratios leaves rounding noise that it
    takes for an acceleration: that case is decided exactly first)."""
    if jackknife_equal(data):
        return None
    from scipy.stats._resampling import _bca_interval
    theta_hat_b = np.asarray(resamples)[np.newaxis, :]
    data = [np.asarray(d)[np.newaxis, :] for d in data]
    with np.errstate(all="ignore"):
        low_level, high_level, _ = _bca_interval(data, ratio_statistic, axis=-1, alpha=0.025,
                                                 theta_hat_b=theta_hat_b, batch=None)
    levels = [float(np.ravel(low_level)[0]), float(np.ravel(high_level)[0])]
    return levels if all(math.isfinite(v) for v in levels) else None


def expected_verdict(case, scipy_interval):
    b, o = case["baseline"], case["other"]
    if len(b) < 3 or len(o) < 3:
        return "too few runs for a test", False
    if scipy_interval is None:
        return "no clear difference", False
    (low, high), borderline = scipy_interval
    p = case["reference_p"]
    ratio = float(np.median(o) / np.median(b))
    if low <= 1 <= high or p >= 0.05:
        return "no clear difference", borderline
    if abs(ratio - 1) * 100 < 1:
        return "within the threshold", borderline
    return ("faster" if low > 1 else "slower"), borderline


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[2])
        return 2
    cases = make_cases()
    run = subprocess.run([sys.argv[1]], input=json.dumps({"cases": cases, "quantiles": QUANTILES}),
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"{sys.argv[1]} failed ({run.returncode}): {run.stderr}")
        return 1
    answer = json.loads(run.stdout)
    table = Table()
    for case, result in zip(cases, answer["cases"]):
        assert result["name"] == case["name"]
        case["result"] = result
        check_mann_whitney(table, case, result["mann_whitney"])
        check_median(table, case, "baseline")
        check_median(table, case, "other")
        interval = check_ratio(table, case)
        verdict, borderline = expected_verdict(case, interval)
        table.add(case["name"], "verdict", result["verdict"], verdict,
                  "borderline" if borderline else "",
                  borderline or result["verdict"] == verdict)
    for p, ours in answer["quantiles"]:
        expected = float(special.ndtri(p))
        diff = relative(ours, expected)
        table.add(f"p = {p:g}", "normal quantile", fmt(ours, 16), fmt(expected, 16),
                  f"{diff:.1e}", diff <= 1e-12)
    # A check that cannot fail is no check.
    table.add("all cases", "percentile interval rejected where BCa is due",
              f"{table.percentile_rejected} cases", "at least 1", "",
              table.percentile_rejected >= 1)
    table.print()
    print(f"\n{len(table.rows)} checks, {table.failures} failed "
          f"(scipy {__import__('scipy').__version__}, numpy {np.__version__})")
    return 1 if table.failures else 0


if __name__ == "__main__":
    sys.exit(main())
