#!/usr/bin/env python3
"""Runs graphs that take the storage down each of its paths through adjlist,
each against what a plain model makes of it (adjlist-graphs expect NAME).

usage: graphs.py BINARY GRAPHS (NAME... | --group GROUP) [--trace TRACE]

GRAPHS is adjlist-graphs (tests/graphs.cpp), which writes each graph and
models it; --group runs the graphs it names for GROUP (ctest, the ones ctest
runs; big, those that cost too much for it, which CI runs; all).  For each
graph, BINARY's report must have the model's byte count and hash, or its
one line on standard error the model's, with the model's status; its
resident memory must be within the memory rule, 4.4 bytes an edge read and
64 MiB (16 MiB in all up to 16,368 edges), at every moment of the run, not
only at its peak by the end.  So BINARY runs each graph twice: through a
pipe as it is made, where its peak is held to the rule of all the edges it
reads; and from a file that holds it, where its memory is sampled as it
runs and held to the rule of the edges it has read so far, as the offset
of its standard input tells (sampled_run).  With --trace, TRACE
(adjlist-trace, the same program that says what its storage took as a last
line on standard error) runs each graph from the file too, and that line
must hold the words that the graph names (huge-blocks=14 chunks=16388,
...), so that a graph that no longer takes its path fails; its report,
status and memory are held to the same model and rule.
tests/old_kernel.py takes its runs through a pipe, the model's word and
the rule from here.
"""

import argparse
import collections
import os
import subprocess
import sys
import tempfile

MIB = 1 << 20
# Up to this many edges read, the program holds 16 MiB in all.
FEW_EDGES = 16368
FEW_MOST = 16 * MIB
# The file's line feeds are counted a block of this many bytes at a time: a
# block divides the 256 KiB that the program reads of a file at a time, so
# the count is exact at each offset a read of it ends at, and a little over
# at any other.
FEED_BLOCK = 1 << 16


def expectation(graphs, name):
    out = subprocess.run([graphs, "expect", name], capture_output=True, text=True, check=True)
    fields = {}
    for line in out.stdout.splitlines():
        key, _, value = line.partition(" ")
        fields[key] = value
    return fields


def memory_rule(edges):
    """The most resident memory the program may hold once edges are read:
    16 MiB up to FEW_EDGES, then 4.4 bytes an edge and 64 MiB.  It never
    falls as more are read."""
    edges = int(edges)
    return FEW_MOST if edges <= FEW_EDGES else int(4.4 * edges) + 64 * MIB


def report_and_peak(want, rule, status, report, peak, who=""):
    """What is wrong with a run's report, against the model's, and with its
    peak, against the rule: a list of problems, each begun with who."""
    problems = []
    if status == 0 and report != want["report"]:
        problems.append(f"{who}a report of (bytes, hash) {report}, the model's {want['report']}")
    if peak > rule:
        problems.append(f"{who}a peak of {peak / MIB:.1f} MiB, past the rule's {rule / MIB:.1f}")
    return problems


def run(binary, graphs, name):
    """(bytes hash, status, standard error, peak resident bytes) of binary
    on the graph."""
    gen = subprocess.Popen([graphs, "write", name], stdout=subprocess.PIPE)
    prog = subprocess.Popen([binary], stdin=gen.stdout, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    gen.stdout.close()
    total = subprocess.Popen([graphs, "sum"], stdin=prog.stdout, stdout=subprocess.PIPE,
                             text=True)
    prog.stdout.close()
    err = prog.stderr.read().decode("utf-8", "replace")
    summed = total.communicate()[0].strip()
    _, status, usage = os.wait4(prog.pid, 0)
    gen.wait()
    code = os.waitstatus_to_exitcode(status)
    return summed, code, err, usage.ru_maxrss * 1024


def line_feeds(path):
    """feeds[k], the line feeds in the first k * FEED_BLOCK bytes of the
    file, for each k up to one block past its end."""
    feeds = [0]
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(FEED_BLOCK), b""):
            feeds.append(feeds[-1] + block.count(b"\n"))
    return feeds


def edges_begun(feeds, offset):
    """The most edges whose text begins in the file's first offset bytes:
    an edge's line begins after the line feed of the line before it (the
    counts', for the first edge), and the program cannot have stored an
    edge before it has read its first byte."""
    return feeds[min(-(-offset // FEED_BLOCK), len(feeds) - 1)]


# The moment seen of a run nearest the rule, as a share of it: the resident
# peak so far, the resident memory then, the most edges read by then, and
# the rule's bytes for them; and how many moments were seen.
Moment = collections.namedtuple("Moment", "peak resident edges rule samples")


def kib_field(status, key):
    at = status.find(key)
    return int(status[at + len(key):status.index(b"kB", at)]) * 1024 if at >= 0 else None


def sampled_run(binary, graphs, path, feeds, most_edges):
    """run's four values for binary with the file at path as its standard
    input, and the Moment of its memory nearest the rule while it ran (or
    None, where it ended before one was seen).

    While it runs, its resident memory (VmRSS, and the peak so far, VmHWM,
    of /proc/PID/status) and then the offset of its standard input (pos of
    /proc/PID/fdinfo/0) are read as fast as can be, and the memory is held
    to the rule of the edges begun before that offset (feeds, the file's
    line feeds; at most most_edges, all that the program reads).  The
    offset is read after the memory, and it only grows: the edges it
    gives are at least those read when the memory was, so the race between
    the two reads can only hide a breach, never make one.  The peak so far
    is held to the same rule, which never falls as edges are read: a
    moment past the rule between two samples shows in it while the edges
    read since do not yet allow it."""
    with open(path, "rb") as source:
        prog = subprocess.Popen([binary], stdin=source, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
    total = subprocess.Popen([graphs, "sum"], stdin=prog.stdout, stdout=subprocess.PIPE,
                             text=True)
    prog.stdout.close()
    # Popen returns once the program has been executed, so what /proc
    # shows from here on is the program's, not the forked copy of this
    # script's; once it has exited, it shows no memory, and no descriptors.
    nearest, samples, fds = None, 0, []
    try:
        fds.append(os.open(f"/proc/{prog.pid}/status", os.O_RDONLY))
        fds.append(os.open(f"/proc/{prog.pid}/fdinfo/0", os.O_RDONLY))
        while True:
            status = os.pread(fds[0], 4096, 0)
            offset = os.pread(fds[1], 4096, 0)
            resident, peak = kib_field(status, b"VmRSS:"), kib_field(status, b"VmHWM:")
            if resident is None or peak is None:
                break
            peak = max(peak, resident)
            edges = min(edges_begun(feeds, int(offset.split(None, 2)[1])), most_edges)
            rule = memory_rule(edges)
            samples += 1
            if nearest is None or peak * nearest.rule > nearest.peak * rule:
                nearest = Moment(peak, resident, edges, rule, 0)
    except OSError:  # ended: its /proc files are gone
        pass
    finally:
        for fd in fds:
            os.close(fd)
    err = prog.stderr.read().decode("utf-8", "replace")
    summed = total.communicate()[0].strip()
    _, status, usage = os.wait4(prog.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    return (summed, code, err, usage.ru_maxrss * 1024,
            nearest._replace(samples=samples) if nearest else None)


# A run of this many edges or more takes tens of milliseconds, and must be
# sampled as it runs; a shorter one may end before its first sample on a
# loaded machine, and is held to the rule by its peak alone.
SAMPLED_FROM = 2000000


def moment_problems(moment, edges, who=""):
    """What is wrong with the Moment of a run of edges nearest the rule: a
    list of problems, each begun with who."""
    if moment is None:
        if edges < SAMPLED_FROM:
            return []
        return [f"{who}no sample of its memory while it ran"]
    if moment.peak > moment.rule:
        return [f"{who}a resident peak so far of {moment.peak / MIB:.1f} MiB"
                f" ({moment.resident / MIB:.1f} at the sample) with at most {moment.edges}"
                f" edges read, past the rule's {moment.rule / MIB:.1f}"]
    return []


def outcome_problems(want, status, err, who=""):
    """What is wrong with a run's status and standard error, against the
    model's."""
    wanted_err = want["stderr"] + "\n" if want["stderr"] else ""
    if status != int(want["status"]) or err != wanted_err:
        return [f"{who}status {status} and standard error {err!r}, expected status"
                f" {want['status']} and {wanted_err!r}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("graphs")
    parser.add_argument("names", nargs="*")
    parser.add_argument("--group")
    parser.add_argument("--trace", metavar="TRACE")
    args = parser.parse_args()
    if args.group:
        args.names += subprocess.run([args.graphs, "names", args.group], capture_output=True,
                                     text=True, check=True).stdout.split()
    failed = 0
    with tempfile.TemporaryDirectory(prefix="adjlist-graphs-") as folder:
        path = os.path.join(folder, "graph")
        for name in args.names:
            want = expectation(args.graphs, name)
            edges = int(want["edges"])
            rule = memory_rule(edges)
            report, status, err, peak = run(args.binary, args.graphs, name)
            problems = outcome_problems(want, status, err)
            problems += report_and_peak(want, rule, status, report, peak)
            # The same graph from a file, whose offset tells how far the
            # program has read, so that its memory is held to the rule as
            # it runs.
            with open(path, "wb") as f:
                subprocess.run([args.graphs, "write", name], stdout=f, check=True)
            feeds = line_feeds(path)
            filed_report, filed_status, filed_err, filed_peak, moment = sampled_run(
                args.binary, args.graphs, path, feeds, edges)
            who = "from a file: "
            problems += outcome_problems(want, filed_status, filed_err, who)
            problems += report_and_peak(want, rule, filed_status, filed_report, filed_peak, who)
            problems += moment_problems(moment, edges, who)
            if args.trace:
                # Its standard error has the line of what it took after any
                # other, so only its status is the model's to check there.
                traced_report, traced_status, traced, traced_peak, traced_moment = sampled_run(
                    args.trace, args.graphs, path, feeds, edges)
                who = "the trace build: "
                if traced_status != int(want["status"]):
                    problems.append(f"{who}status {traced_status}, expected {want['status']}")
                problems += report_and_peak(want, rule, traced_status, traced_report,
                                            traced_peak, who)
                problems += moment_problems(traced_moment, edges, who)
                last = traced.splitlines()[-1] if traced else ""
                words = set(last.split()[1:]) if last.startswith("took: ") else set()
                missing = [w for w in want["took"].split() if w not in words]
                if missing:
                    problems.append(f"the trace build took {last!r}, without"
                                    f" {' '.join(missing)}")
            os.remove(path)
            failed += bool(problems)
            for problem in problems:
                print(f"FAIL {name}: {problem}")
            if not problems:
                print(f"PASS {name}: {edges} edges, status {status}, peak {peak / MIB:.1f} MiB"
                      f" of {rule / MIB:.1f}; as it ran, {moment.samples} samples, the nearest"
                      f" {moment.peak / MIB:.1f} MiB of {moment.rule / MIB:.1f} at"
                      f" {moment.edges} edges")
            sys.stdout.flush()
    print(f"{len(args.names) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
