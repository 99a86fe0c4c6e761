#!/usr/bin/env python3
"""The paired test of `whetstone ab` checked against scipy on a table of cases.

Usage: paired_reference.py PAIRED_DUMP

PAIRED_DUMP (tests/unit/compare/paired_dump.cpp) reads the cases (each side's
MWIPS round by round) and writes the library's answers for the rounds' log
ratios d; this script recomputes them:

- p: scipy.stats.wilcoxon(d, method='exact') where no |d| repeats and none is
  0; with ties or zeros, scipy.stats.permutation_test over every assignment of
  signs to the non-zero d with the signed-rank sum (midranks); above 100
  differences, wilcoxon's normal approximation ('approx', no continuity
  correction). To 1e-9 relative.
- The Hodges-Lehmann estimate: numpy's median of the Walsh averages.
- The interval, by inverting scipy's test: between the lower bound and the next
  distinct Walsh average above it the test of d - t gives p > 0.05, between it
  and the next one below it p <= 0.05; the same at the upper bound; fewer than
  6 differences give no interval.
- The ratio and its bounds are exp of the above.

Exit status 77 (test not run) when scipy is missing, 1 instead when CI=true.
"""
import json
import math
import os
import subprocess
import sys

from scipy_or_not_run import np, stats  # noqa: E402 (or NOT RUN)


def cases():
    rng = np.random.default_rng(42)
    out = []
    for n in [1, 2, 5, 6, 7, 8, 10, 12, 15, 20, 30, 50]:
        for ratio, noise in [(1.0, 0.005), (0.99, 0.005), (0.97, 0.02)]:
            a = 1000 * np.exp(rng.normal(0, noise, n))
            b = a * ratio * np.exp(rng.normal(0, noise, n))
            out.append({"name": f"n {n}, ratio {ratio}, noise {noise}", "baseline": a.tolist(),
                        "other": b.tolist()})
    # Ties and zeros: MWIPS as whole numbers, as a report prints them.
    for n in [6, 8, 10, 12, 14]:
        a = np.round(1000 * np.exp(rng.normal(0, 0.002, n)))
        b = np.round(a * np.exp(rng.normal(0, 0.002, n)))
        b[0] = a[0]
        b[1] = a[1] * 1.002
        b[2] = a[2] * 1.002
        out.append({"name": f"n {n}, ties and a zero", "baseline": a.tolist(),
                    "other": b.tolist()})
    for n in [101, 150]:
        a = 1000 * np.exp(rng.normal(0, 0.01, n))
        b = a * 0.998 * np.exp(rng.normal(0, 0.01, n))
        out.append({"name": f"n {n}, normal approximation", "baseline": a.tolist(),
                    "other": b.tolist()})
    return out


def signed_rank_p(d):
    """scipy's two-sided p-value of the signed-rank test of d, zeros left out."""
    nz = d[d != 0]
    if len(nz) == 0:
        return 1.0
    if len(nz) > 100:
        return stats.wilcoxon(nz, method="approx").pvalue
    if len(np.unique(np.abs(nz))) == len(nz):
        return stats.wilcoxon(nz, method="exact").pvalue
    ranks = stats.rankdata(np.abs(nz))

    def statistic(x, axis=-1):
        return np.sum(np.where(x > 0, ranks, 0), axis=axis)
    return stats.permutation_test((nz,), statistic, permutation_type="samples",
                                  n_resamples=np.inf, alternative="two-sided").pvalue


def close(ours, theirs, rel=1e-9):
    if ours is None or theirs is None:
        return ours is None and theirs is None
    return abs(ours - theirs) <= rel * max(abs(theirs), 1e-300) + 1e-15


def main():
    table = cases()
    done = subprocess.run([sys.argv[1]], input=json.dumps({"cases": table}), text=True,
                          capture_output=True, check=True)
    answers = json.loads(done.stdout)["cases"]
    failures = 0
    worst = {"p": 0.0, "estimate": 0.0}
    print(f"{'case':40s} {'p ours':>12s} {'p scipy':>12s} {'ratio':>8s} {'interval':>19s} check")
    for case, ours in zip(table, answers):
        a, b = np.array(case["baseline"]), np.array(case["other"])
        d = np.log(b / a)
        n = len(d)
        problems = []
        p = signed_rank_p(d)
        if not close(ours["p"], p):
            problems.append(f"p {ours['p']} against scipy's {p}")
        worst["p"] = max(worst["p"], abs(ours["p"] - p) / max(p, 1e-300))
        walsh = np.sort([(d[i] + d[j]) / 2 for i in range(n) for j in range(i, n)])
        estimate = float(np.median(walsh))
        if not close(ours["estimate"], estimate, 1e-12):
            problems.append(f"estimate {ours['estimate']} against {estimate}")
        if not close(ours["ratio"], math.exp(estimate), 1e-12):
            problems.append("the ratio is not exp(estimate)")
        if n < 6:
            if ours["has_interval"]:
                problems.append("an interval from fewer than 6 differences")
        elif n <= 50:
            # Inverting scipy's exact test (d - t has no ties for these t).
            distinct = np.unique(walsh)
            for bound, name in [(ours["low"], "low"), (ours["high"], "high")]:
                at = int(np.argmin(np.abs(distinct - bound)))
                if not close(distinct[at], bound, 1e-12):
                    problems.append(f"the {name} bound {bound} is no Walsh average")
                    continue
                # Beyond every Walsh average, any shift is outside.
                below = distinct[at - 1] if at > 0 else bound - 1
                above = distinct[at + 1] if at + 1 < len(distinct) else bound + 1
                inner, outer = (above, below) if name == "low" else (below, above)
                p_in = stats.wilcoxon(d - (bound + inner) / 2, method="exact").pvalue
                p_out = stats.wilcoxon(d - (bound + outer) / 2, method="exact").pvalue
                if not (p_in > 0.05 and p_out <= 0.05):
                    problems.append(f"{name} bound: p just inside {p_in}, just outside {p_out}")
            if not (close(ours["ratio_low"], math.exp(ours["low"]), 1e-12)
                    and close(ours["ratio_high"], math.exp(ours["high"]), 1e-12)):
                problems.append("the ratio's bounds are not exp of the interval's")
        status = "ok" if not problems else "FAILED"
        interval = (f"{ours['ratio_low']:.4f}-{ours['ratio_high']:.4f}" if ours["has_interval"]
                    else "-")
        print(f"{case['name']:40s} {ours['p']:12.6g} {p:12.6g} {ours['ratio']:8.4f} "
              f"{interval:>19s} {status}")
        for problem in problems:
            print(f"    {problem}")
        failures += bool(problems)
    print(f"{len(table) - failures} of {len(table)} cases agree with scipy "
          f"(largest relative difference of p: {worst['p']:.2e})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
