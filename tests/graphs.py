#!/usr/bin/env python3
"""Runs graphs that take the storage down each of its paths through adjlist,
each against what a plain model makes of it (adjlist-graphs expect NAME).

usage: graphs.py BINARY GRAPHS (NAME... | --group GROUP) [--trace TRACE]

GRAPHS is adjlist-graphs (tests/graphs.cpp), which writes each graph and
models it; --group runs the graphs it names for GROUP (ctest, the ones ctest
runs; big, those that cost too much for it, which CI runs; all).  For each
graph, BINARY's report must have the model's byte count and hash, or its
one line on standard error the model's, with the model's status; its peak
resident memory must be within the memory rule, 4.4 bytes an edge read and
64 MiB.  With --trace, TRACE (adjlist-trace, the same program that says
what its storage took as a last line on standard error) runs each graph
too, and that line must hold the words that the graph names (packed=1,
...), so that a graph that no longer takes its path fails; as the last
piece of each of its moves of a list's pages is refused, as an older kernel
refuses some, its report, status and peak are held to the same model and
rule.  Each graph is made afresh for each run, in a pipe.
tests/old_kernel.py takes its runs, the model's word and the rule from here.
"""

import argparse
import os
import subprocess
import sys

MIB = 1 << 20


def expectation(graphs, name):
    out = subprocess.run([graphs, "expect", name], capture_output=True, text=True, check=True)
    fields = {}
    for line in out.stdout.splitlines():
        key, _, value = line.partition(" ")
        fields[key] = value
    return fields


def memory_rule(edges):
    """The most peak memory the program may hold once edges are read: 4.4
    bytes an edge and 64 MiB."""
    return int(4.4 * int(edges)) + 64 * MIB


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
    for name in args.names:
        want = expectation(args.graphs, name)
        report, status, err, peak = run(args.binary, args.graphs, name)
        problems = []
        wanted_err = want["stderr"] + "\n" if want["stderr"] else ""
        if status != int(want["status"]) or err != wanted_err:
            problems.append(f"status {status} and standard error {err!r}, expected status"
                            f" {want['status']} and {wanted_err!r}")
        rule = memory_rule(want["edges"])
        problems += report_and_peak(want, rule, status, report, peak)
        if args.trace:
            # The last piece of each of its moves of pages is refused, so
            # its report is that of the remapping and the copy after it.
            traced_report, traced_status, traced, traced_peak = run(args.trace, args.graphs,
                                                                    name)
            if traced_status != int(want["status"]):
                problems.append(f"the trace build: status {traced_status}, expected"
                                f" {want['status']}")
            problems += report_and_peak(want, rule, traced_status, traced_report, traced_peak,
                                        "the trace build: ")
            last = traced.splitlines()[-1] if traced else ""
            words = set(last.split()[1:]) if last.startswith("took: ") else set()
            missing = [w for w in want["took"].split() if w not in words]
            if missing:
                problems.append(f"the trace build took {last!r}, without {' '.join(missing)}")
        failed += bool(problems)
        for problem in problems:
            print(f"FAIL {name}: {problem}")
        if not problems:
            print(f"PASS {name}: {want['edges']} edges, status {status},"
                  f" peak {peak / MIB:.1f} MiB of {rule / MIB:.1f}")
    print(f"{len(args.names) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
