#!/usr/bin/env python3
"""Under every address-space limit at which adjlist starts at all, a run
ends with the exact report, or with the one line "adjlist: out of memory
storing edge K" and status 1: never an abort, another signal or a partial
report.

usage: limits.py BINARY

For each graph the limit is stepped from just below the lowest at which
the program starts (below that, the loader refuses to run it) up to where
the whole report comes out.
"""

import re
import resource
import subprocess
import sys

OOM = re.compile(rb"adjlist: out of memory storing edge (\d+)\n")
KIB = 1024


def graphs():
    yield "one edge", b"1 1 1 1", b"1: 1 \n"
    edges = 300_000
    yield "one long list", b"1 %d\n" % edges + b"1 7\n" * edges, b"1: " + b"7 " * edges + b"\n"
    spread = [(1 + i % 1023, i) for i in range(edges)]
    lists = [[] for _ in range(1024)]
    for x, y in spread:
        lists[x].append(y)
    text = b"1023 %d\n" % edges + b"".join(b"%d %d\n" % e for e in spread)
    report = b"".join(b"%d: " % v + b"".join(b"%d " % y for y in lists[v]) + b"\n"
                      for v in range(1, 1024))
    yield "1023 lists", text, report


def run(binary, data, limit):
    """(status, stdout, stderr) under an address-space limit of limit bytes,
    or None when exec itself failed."""
    def preexec():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        proc = subprocess.run([binary], input=data, capture_output=True, timeout=60,
                              preexec_fn=preexec)
    except OSError:
        return None
    return proc.returncode, proc.stdout, proc.stderr


def loader_failed(got, seen_loader):
    """Whether the run never reached the program.  Under the lowest limits
    the dynamic loader dies by a signal, silently; above those it says it
    cannot load a library.  A silent death above a limit at which the loader
    spoke is the program's own."""
    if got is None:
        return True
    status, out, err = got
    if status == 127 and b"error while loading shared libraries" in err:
        return True
    return not seen_loader and status < 0 and not out and not err


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    passed = failed = 0
    for name, data, report in graphs():
        limit, step = 256 * KIB, 32 * KIB
        seen_loader = started = False
        tried = refused = reported = 0
        while reported < 4 and limit < 1024 * 1024 * KIB:
            got = run(binary, data, limit)
            limit += step
            if not started:
                if loader_failed(got, seen_loader):
                    seen_loader |= got is not None and got[0] == 127
                    continue
                started, step = True, 16 * KIB
            if got is None or (got[0] == 127 and loader_failed(got, True)):
                continue
            tried += 1
            status, out, err = got
            if status == 0 and out == report and not err:
                reported += 1
                continue
            oom = OOM.fullmatch(err)
            if status == 1 and not out and oom and int(oom.group(1)) <= len(report):
                refused += 1
                if refused > 64:
                    step = 256 * KIB
                continue
            failed += 1
            print(f"FAIL {name} under a limit of {limit - step} bytes: status {status},"
                  f" {len(out)} bytes out (expected {len(report)}), stderr {err[:200]!r}")
            break
        else:
            passed += 1
            print(f"{name}: {tried} limits tried from where it starts, {refused} refused"
                  " for memory, then the report")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
