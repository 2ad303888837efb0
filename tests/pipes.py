#!/usr/bin/env python3
"""Where standard input and standard output are pipes, the program grows
them to 1 MiB, or to the most that a process without privileges may ask
for where that is less (/proc/sys/fs/pipe-max-size), and never shrinks
one; where the system refuses, it runs as it would have, without a word.

usage: pipes.py BINARY

Each pipe's size is read from this side's end once the program has ended.
The refusal is that of a user whose pipe budget is spent: a child of this
test, which becomes a user of its own where the test runs as root, grows
pipes of its own until the kernel says no, then runs the program on two
pipes it makes after that.  The test is skipped (status 77) where pipes
cannot be grown at all.
"""

import fcntl
import os
import resource
import subprocess
import sys

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)  # Linux's, on Pythons before 3.10
F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)

GRAPH = b"3 4\n1 2\n1 3\n3 1\n2 3\n"
REPORT = b"1: 2 3 \n2: 3 \n3: 1 \n"


def pipe_max_size():
    try:
        with open("/proc/sys/fs/pipe-max-size", encoding="ascii") as f:
            return int(f.read())
    except (OSError, ValueError):
        return 1 << 20


def run(binary, sizes=None):
    """Runs binary with a pipe on each standard stream, the first two of
    the sizes given; returns (status, report, error, the sizes after)."""
    (in_r, in_w), (out_r, out_w), (err_r, err_w) = os.pipe(), os.pipe(), os.pipe()
    try:
        for fd, size in zip((in_w, out_w), sizes or ()):
            fcntl.fcntl(fd, F_SETPIPE_SZ, size)
    except OSError:
        for fd in (in_r, in_w, out_r, out_w, err_r, err_w):
            os.close(fd)
        raise
    proc = subprocess.Popen([binary], stdin=in_r, stdout=out_w, stderr=err_w)
    for fd in (in_r, out_w, err_w):
        os.close(fd)
    # The input is held open: the program ends on its last edge.
    os.write(in_w, GRAPH)
    report = b""
    while chunk := os.read(out_r, 4096):
        report += chunk
    error = b""
    while chunk := os.read(err_r, 4096):
        error += chunk
    status = proc.wait()
    after = [fcntl.fcntl(fd, F_GETPIPE_SZ) for fd in (in_w, out_r)]
    for fd in (in_w, out_r, err_r):
        os.close(fd)
    return status, report, error, after


def check(wrong, what, got, sizes):
    status, report, error, after = got
    if (status, report, error) != (0, REPORT, b""):
        wrong.append(f"{what}: expected the report, status 0 and nothing on standard error,"
                     f" got {report!r}, status {status}, {error!r}")
    if after != sizes:
        wrong.append(f"{what}: expected pipes of {sizes} bytes afterwards, got {after}")


def spend_budget():
    """Grows pipes of this process's user until the kernel refuses; returns
    them (to be held), or None if it never refused."""
    held = []
    limit = min(resource.getrlimit(resource.RLIMIT_NOFILE)[0], 20000)
    while 2 * len(held) + 16 < limit:
        r, w = os.pipe()
        held.append((r, w))
        try:
            fcntl.fcntl(w, F_SETPIPE_SZ, pipe_max_size())
        except PermissionError:
            return held
    return None


def refused(binary):
    """In a child: the user's pipe budget spent, the program run on pipes
    it can no longer grow.  Returns a failure, "" or why it is skipped."""
    report_r, report_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        note = "the child that spends the budget ended before it said how it went"
        try:
            os.close(report_r)
            if os.geteuid() == 0:
                # A user of its own, whose budget no one else spends, and
                # who has no privilege to pass the budget with.
                resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
                uid = 3_000_000 + os.getpid() % 1_000_000
                os.setgroups([])
                os.setgid(uid)
                os.setuid(uid)
            if not os.access(binary, os.X_OK):
                note = f"skip: {binary} cannot be run by the user whose budget is spent"
            elif spend_budget() is None:
                note = "skip: the kernel grew every pipe asked for: no budget to spend"
            else:
                r, w = os.pipe()
                small = fcntl.fcntl(w, F_GETPIPE_SZ)
                os.close(r)
                os.close(w)
                wrong = []
                check(wrong, "with the user's pipe budget spent", run(binary), [small, small])
                note = "\n".join(wrong)
        except Exception as e:  # noqa: BLE001 ; said to the parent, which fails
            note = f"the child that spends the budget failed: {e!r}"
        finally:
            os.write(report_w, note.encode())
            os._exit(0)
    os.close(report_w)
    note = b""
    while chunk := os.read(report_r, 4096):
        note += chunk
    os.close(report_r)
    os.waitpid(pid, 0)
    return note.decode()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    r, w = os.pipe()
    try:
        small = fcntl.fcntl(w, F_GETPIPE_SZ)
        grown = max(small, fcntl.fcntl(w, F_SETPIPE_SZ, min(1 << 20, pipe_max_size())))
    except OSError as e:
        print(f"skip: pipes cannot be grown here: {e}")
        sys.exit(77)
    finally:
        os.close(r)
        os.close(w)

    wrong, checked, skipped = [], 0, []
    checked += 1
    check(wrong, "on two pipes", run(binary), [grown, grown])
    # Only a process with CAP_SYS_RESOURCE may make a pipe larger than the most.
    try:
        larger = [2 * grown, 4 * grown]
        got = run(binary, larger)
        checked += 1
        check(wrong, "on pipes larger than the most", got, larger)
    except PermissionError:
        skipped.append("skip: pipes larger than the most need CAP_SYS_RESOURCE")
    note = refused(binary)
    if note.startswith("skip: "):
        skipped.append(note)
    else:
        checked += 1
        if note:
            wrong.append(note)
    for line in skipped:
        print(line)
    for line in wrong:
        print("FAIL " + line)
    print(f"{checked - len(wrong)} passed, {len(wrong)} failed, {len(skipped)} skipped")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
