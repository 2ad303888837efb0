#!/usr/bin/env python3
"""Runs a test of a build that is to run one kernel, where the processor runs it.

usage: if_kernel.py LISTER NAME -- COMMAND...

LISTER is adjlist-kernels, which prints the rows of the program's table
of kernels, each with whether the processor can run it.  Where the row
NAME says it can, COMMAND is run and its status returned.  Where it says
not, or the build has no such row (the compiler could not build it), a
line says that the test is skipped, and the status is 77, which ctest
counts as skipped: such a build would run the plain kernel, which
adjlist-plain tests already.
"""

import subprocess
import sys


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit(__doc__)
    lister, name, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    try:
        listed = subprocess.run([lister], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"FAIL cannot list the kernels: {e}")
    rows = {}
    for line in listed.splitlines():
        kind, row, *rest = line.split()
        if kind == "row":
            rows[row] = rest
    if name not in rows:
        print(f"skipped: the {name} kernel is not built for this processor")
        sys.exit(77)
    if rows[name][0] != "yes":
        print(f"skipped: this processor cannot run the {name} kernel, which needs"
              f" {' '.join(rows[name][1:])}")
        sys.exit(77)
    sys.exit(subprocess.run(command, check=False).returncode)


if __name__ == "__main__":
    main()
