"""Independent reference positions for the orbit tests.

Reads a file of two-line element sets (lines beginning "1 " and "2 ", other
lines ignored, each line cut to its 69 standard columns) and prints, for each
set and each requested time since epoch in minutes, one line:

    index catalog method tsince error x y z vx vy vz

with positions in km and velocities in km/s in the model's inertial frame, as
computed by the sgp4 package in WGS-72 mode. `method` is "n" (near Earth) or
"d" (deep space); `error` is the package's error code (0 when it succeeded).

With the single argument --shipped-file it prints the path of the package's
own verification file ("SGP4-VER.TLE" of "Revisiting Spacetrack Report #3").
"""

import sys

from sgp4.api import WGS72, Satrec


def element_sets(path):
    line1 = None
    with open(path, newline="") as f:
        for raw in f:
            line = raw.rstrip("\r\n")[:69]
            if line.startswith("1 "):
                line1 = line
            elif line.startswith("2 ") and line1 is not None:
                yield line1, line
                line1 = None


def main():
    if sys.argv[1] == "--shipped-file":
        # The verification sets that come with the package.
        import os
        import sgp4
        print(os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE"))
        return
    path = sys.argv[1]
    times = [float(t) for t in sys.argv[2].split(",")]
    for index, (l1, l2) in enumerate(element_sets(path)):
        sat = Satrec.twoline2rv(l1, l2, WGS72)
        for tsince in times:
            error, r, v = sat.sgp4_tsince(tsince)
            print(index, sat.satnum, sat.method, repr(tsince), error,
                  *("%.9f" % c for c in (*r, *v)))


if __name__ == "__main__":
    main()
