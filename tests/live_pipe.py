#!/usr/bin/env python3
"""The report must come out as soon as the last edge is in, with the input
pipe still open: adjlist never waits for end of input once it has all the
numbers it needs.

usage: live_pipe.py BINARY
"""

import os
import select
import subprocess
import sys
import time

WANT = b"1: 2 3 \n2: \n3: 1 \n"


def main():
    proc = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    # The header and the edges in separate writes, as typed at a terminal.
    for chunk in (b"3 3\n", b"1 2\n", b"1 3\n", b"3 1\n"):
        proc.stdin.write(chunk)
        proc.stdin.flush()
        time.sleep(0.05)
    got = b""
    deadline = time.monotonic() + 10
    while len(got) < len(WANT) and time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.1)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        status = None
    proc.kill()
    proc.stdin.close()
    ok = got == WANT and status == 0
    if not ok:
        print(f"FAIL: with the input still open, expected {WANT!r} and status 0,"
              f" got {got!r} and status {status}")
    print(f"{int(ok)} passed, {int(not ok)} failed")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
