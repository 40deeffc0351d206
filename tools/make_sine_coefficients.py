#!/usr/bin/env python3
"""Prints the coefficients of the odd polynomial the demodulator's carrier
loop uses for sin on [-pi/2, pi/2] (decoder/dsp/SineCosine.h).

The Taylor series of sin up to x^19 is economised to degree 15: its x^19 and
then its x^17 term are each replaced by the lower terms of the Chebyshev
polynomial of that degree on [-A, A], A = 1.5708 (just above pi/2). That
moves an error of |c_n| * A^n / 2^(n-1) (about 1e-16 here) across the whole
interval instead of leaving it at the ends, and saves two terms. Exact
rational arithmetic throughout; only the printed doubles are rounded.

Run with Debian's interpreter: /usr/bin/python3 tools/make_sine_coefficients.py
"""
from fractions import Fraction
from math import factorial

A = Fraction(15708, 10000)
TAYLOR_DEGREE = 19
DEGREE = 15


def chebyshev(n):
    """Integer coefficients of T_n, lowest power first."""
    t = [[1], [0, 1]]
    for k in range(2, n + 1):
        doubled = [0] + [2 * c for c in t[k - 1]]
        previous = t[k - 2] + [0] * (len(doubled) - len(t[k - 2]))
        t.append([a - b for a, b in zip(doubled, previous)])
    return t[n]


def economised_sine():
    poly = {k: Fraction((-1) ** (k // 2), factorial(k)) for k in range(1, TAYLOR_DEGREE + 1, 2)}
    for n in range(TAYLOR_DEGREE, DEGREE, -2):
        # c x^n = c A^n t^n with t = x / A, and t^n = 2^(1-n) T_n(t) + lower terms:
        # dropping the T_n part leaves a polynomial of degree n - 2.
        c = poly.pop(n)
        for j, tj in enumerate(chebyshev(n)[:n]):
            if tj:
                poly[j] = poly.get(j, 0) - c * A ** (n - j) * Fraction(tj, 2 ** (n - 1))
    return poly


if __name__ == "__main__":
    for power, coefficient in sorted(economised_sine().items()):
        print(f"x^{power:<2} {float(coefficient)!r}")
