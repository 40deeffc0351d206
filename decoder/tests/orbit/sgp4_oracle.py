"""Independent reference positions for the orbit tests.

Reads a file of two-line element sets (lines beginning "1 " and "2 ", other
lines ignored, each line cut to its 69 standard columns) and prints, for each
set and each requested time since epoch in minutes, one line:

    index catalog method tsince error x y z vx vy vz

with positions in km and velocities in km/s in the model's inertial frame, as
computed by the sgp4 package in WGS-72 mode. `method` is "n" (near Earth) or
"d" (deep space); `error` is the package's error code (0 when it succeeded).
The times are a comma-separated list, or "own" for the start, stop and step
that the verification file writes after each line 2.

With the single argument --shipped-file it prints the path of the package's
own verification file ("SGP4-VER.TLE" of "Revisiting Spacetrack Report #3").
"""

import sys

from sgp4.api import WGS72, Satrec


def element_sets(path):
    """(line 1, line 2, the start, stop and step written after line 2, if any)."""
    line1 = None
    with open(path, newline="") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if line.startswith("1 "):
                line1 = line[:69]
            elif line.startswith("2 ") and line1 is not None:
                yield line1, line[:69], [float(x) for x in line[69:].split()]
                line1 = None


def own_times(span):
    """The times of a verification set's own run: start to stop by step."""
    start, stop, step = span
    times = [start]
    while times[-1] + step <= stop + 1e-9:
        times.append(times[-1] + step)
    if times[-1] < stop:
        times.append(stop)
    return times


def main():
    if sys.argv[1] == "--shipped-file":
        # The verification sets that come with the package.
        import os
        import sgp4
        print(os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE"))
        return
    path = sys.argv[1]
    fixed = None if sys.argv[2] == "own" else [float(t) for t in sys.argv[2].split(",")]
    for index, (l1, l2, span) in enumerate(element_sets(path)):
        sat = Satrec.twoline2rv(l1, l2, WGS72)
        for tsince in fixed if fixed is not None else own_times(span):
            error, r, v = sat.sgp4_tsince(tsince)
            print(index, sat.satnum, sat.method, repr(tsince), error,
                  *("%.9f" % c for c in (*r, *v)))


if __name__ == "__main__":
    main()
