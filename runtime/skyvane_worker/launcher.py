"""Starts a program that ends with the worker.

    python3 launcher.py PARENT_PID PROGRAM [ARGUMENT...]

asks the kernel to kill this process when its parent ends (the parent-death
signal, which the program keeps once it takes the process over), checks
that the parent is still PARENT_PID (it may have ended before the request
took effect), then becomes PROGRAM. It is run as a file, not as a module of
the package, and imports nothing but the standard library."""

import ctypes
import os
import signal
import sys

PR_SET_PDEATHSIG = 1
PARENT_GONE = 125
CANNOT_RUN = 127


def main(argv: list[str]) -> int:
    parent, program = int(argv[0]), argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0) != 0:
        print(f"launcher: no parent-death signal: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
    if os.getppid() != parent:
        return PARENT_GONE
    try:
        os.execv(program, argv[1:])
    except OSError as error:
        print(f"launcher: cannot run {program}: {error}", file=sys.stderr)
    return CANNOT_RUN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
