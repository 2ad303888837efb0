#!/usr/bin/env python3
"""A 32-bit adjlist runs out of address space, with no limit set, and says
so: one list is fed edges until the program stops, which must be with the
line "adjlist: out of memory storing edge K", status 1 and nothing on
standard output.

usage: exhaust.py BINARY

For 32-bit builds only: a 64-bit one would fill the machine's memory
first, so it is skipped (status 77).  About 300 to 540 million edges go in
before the 4 GiB of a 32-bit process are used up: a gigabyte or two of
input, some seconds.
"""

import re
import resource
import subprocess
import sys

OOM = re.compile(rb"adjlist: out of memory storing edge (\d+)\n")
CHUNK = b"1 1\n" * (1 << 18)  # 262144 edges
MOST = 1 << 31  # edges that the count may claim


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    with open(binary, "rb") as f:
        head = f.read(5)
    if head[:4] != b"\x7fELF" or head[4] != 1:
        print(f"skipped: {binary} is not a 32-bit program")
        sys.exit(77)

    def preexec():
        # A guard only: no 32-bit process reaches it.
        resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))

    proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=preexec)
    sent = 0
    try:
        proc.stdin.write(b"1 %d\n" % (MOST - 1))
        while sent + len(CHUNK) // 4 < MOST:
            proc.stdin.write(CHUNK)
            sent += len(CHUNK) // 4
        proc.stdin.close()
    except BrokenPipeError:
        pass  # it stopped reading: that is what is wanted
    out, err = proc.communicate(timeout=300)
    oom = OOM.fullmatch(err)
    if proc.returncode == 1 and not out and oom and int(oom.group(1)) <= sent + 1:
        print(f"out of memory storing edge {oom.group(1).decode()}, after {sent} edges sent")
        print("1 passed, 0 failed")
        return
    print(f"FAIL after {sent} edges sent: status {proc.returncode}, {len(out)} bytes out,"
          f" stderr {err[:200]!r}")
    print("0 passed, 1 failed")
    sys.exit(1)


if __name__ == "__main__":
    main()
