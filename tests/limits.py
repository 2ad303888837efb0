#!/usr/bin/env python3
"""Under every address-space limit at which adjlist starts at all, a run
ends with the exact report, or with the one line "adjlist: out of memory
storing edge K" and status 1: never an abort, another signal or a partial
report.

usage: limits.py BINARY

For each graph the limit is raised from just below the lowest at which the
program starts, in steps of 16 KiB, and of 256 KiB once 64 limits have been
refused for memory, until the whole report has come out under four limits.
One graph is stepped by 256 KiB throughout, and on to 4 MiB past the first
limit that gives its report, where a list that could not have a room of its
own still grows as a vector.  Below that lowest limit the dynamic loader or
the C library fails before the program runs, and how it fails (a signal,
"error while loading shared libraries", a bare "out of memory", "Cannot
allocate TLS block") differs from one machine and build to the next.  So a
run is put down to them, and skipped, only when it says nothing that starts
with "adjlist: " and the program fails the same way under the same limit on
an input that needs no memory at all.  Every other run must end as above.

The test fails when the binary cannot be run, when no limit reached the
program, or when the report never comes out.
"""

import os
import re
import resource
import subprocess
import sys

OOM = re.compile(rb"adjlist: out of memory storing edge (\d+)\n")
KIB = 1024
STEP = 16 * KIB
COARSE = 256 * KIB  # the step while looking for where the program starts
START_BY = 256 * 1024 * KIB  # it must have started under this limit
REPORT_BY = 1024 * 1024 * KIB  # and given the report under this one
PAST_REPORT = 4 * 1024 * KIB  # how far past the first report the limits go
TRIVIAL = b"0 0"  # reads two numbers and stores nothing


def graphs():
    yield "one edge", b"1 1 1 1", b"1: 1 \n", 0
    edges = 300_000
    yield ("one long list", b"1 %d\n" % edges + b"1 7\n" * edges, b"1: " + b"7 " * edges + b"\n",
           0)
    spread = [(1 + i % 1023, i) for i in range(edges)]
    lists = [[] for _ in range(1024)]
    for x, y in spread:
        lists[x].append(y)
    text = b"1023 %d\n" % edges + b"".join(b"%d %d\n" % e for e in spread)
    report = b"".join(b"%d: " % v + b"".join(b"%d " % y for y in lists[v]) + b"\n"
                      for v in range(1, 1024))
    yield "1023 lists", text, report, 0
    # Past the pack, one list outgrows its packed slice and then the rest
    # take turns again: under limits a little past the lowest that gives the
    # report, no room of its own can be had, and it grows as a vector.
    n = 1000
    spread = ([(i % n, i * 7919 % n) for i in range(540_000)]
              + [(5, i % n) for i in range(60_000)] + [(i % n, 3) for i in range(20_000)])
    lists = [[] for _ in range(n + 1)]
    for x, y in spread:
        lists[x].append(y)
    text = b"%d %d\n" % (n, len(spread)) + b"".join(b"%d %d\n" % e for e in spread)
    report = b"".join(b"%d: " % v + b"".join(b"%d " % y for y in lists[v]) + b"\n"
                      for v in range(1, n + 1))
    yield "a list outgrowing its packed slice", text, report, PAST_REPORT


def run(binary, data, limit):
    """(status, stdout, stderr) under an address-space limit of limit
    bytes; when exec itself fails, a status of None and its error."""
    def preexec():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        proc = subprocess.run([binary], input=data, capture_output=True, timeout=60,
                              preexec_fn=preexec)
    except OSError as e:
        return None, b"", str(e).encode()
    return proc.returncode, proc.stdout, proc.stderr


def before_main(binary, got, limit):
    """Whether the run got failed before it reached the program: it failed,
    said nothing of the program's own, and the program fails just so on an
    input that needs no memory."""
    status, out, err = got
    if status == 0 or any(line.startswith(b"adjlist: ") for line in err.split(b"\n")):
        return False
    return run(binary, TRIVIAL, limit) == (status, out, err)


def verdict(got, report):
    """'report', 'refused' (the out-of-memory line), or None for anything
    else."""
    status, out, err = got
    if status == 0 and out == report and not err:
        return "report"
    oom = OOM.fullmatch(err)
    if status == 1 and not out and oom and int(oom.group(1)) <= len(report):
        return "refused"
    return None


def first_start(binary, data, report):
    """A limit a coarse step below the lowest at which a run on data
    reaches the program, or None if none does below START_BY."""
    limit = COARSE
    while limit < START_BY:
        got = run(binary, data, limit)
        if verdict(got, report) or not before_main(binary, got, limit):
            return max(COARSE, limit - COARSE)
        limit += COARSE
    return None


def check(binary, name, data, report, past):
    """Steps the limit for one graph, on to past bytes past the first
    limit that gives the report, in coarse steps throughout where past is
    not 0; returns a complaint, or None."""
    limit = first_start(binary, data, report)
    if limit is None:
        return f"{name}: the program never started under a limit below {START_BY} bytes"
    skipped = refused = reported = 0
    first_report = None
    while reported < 4 or limit < first_report + past:
        if limit >= REPORT_BY:
            return f"{name}: no full report under a limit below {REPORT_BY} bytes"
        got = run(binary, data, limit)
        v = verdict(got, report)
        if v == "report":
            reported += 1
            first_report = first_report or limit
        elif v == "refused":
            refused += 1
        elif before_main(binary, got, limit):
            skipped += 1
        else:
            status, out, err = got
            return (f"{name} under a limit of {limit} bytes: status {status},"
                    f" {len(out)} bytes out (expected {len(report)}), stderr {err[:200]!r}")
        # Past the first refusals, memory runs out the same way for a
        # long stretch: larger steps go through it sooner.
        limit += STEP if refused <= 64 and not past else COARSE
    print(f"{name}: {skipped} limits failed before the program ran, {refused} refused for"
          f" memory, then the report under {reported}")
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        print(f"FAIL cannot run {binary}")
        print("0 passed, 1 failed")
        sys.exit(1)
    passed = failed = 0
    for name, data, report, past in graphs():
        complaint = check(binary, name, data, report, past)
        if complaint:
            failed += 1
            print(f"FAIL {complaint}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
