#!/usr/bin/env python3
r"""Benchmark: adjlist against its floor and its limit, its earlier builds and
what a user would write instead.  A default run (10 million edges, four
graphs, every program) takes about 8 minutes, 3 1/2 of them awk's, on an
x86-64 virtual machine where adjlist takes 0.07 s on the uniform graph;
--programs adjlist,floor,limit takes about 1 1/2, --quick a few seconds.
adjlist and the limit are timed on every graph, whatever --programs says.

Every program is timed against adjlist in paired rounds on the same graph,
one CPU for both: AB in one round, BA in the next, and so on.  Each run is
done twice back to back and the second kept, so that both find the input in
the page cache and the CPU warm.  A round's ratio is the program's time over
adjlist's in that round; the report gives the median of these ratios and
their quartiles [q1, q3].  Absolute times drift with the host (up to 2x over
minutes on a shared virtual machine); the ratio of two runs side by side on
one CPU holds within a few percent, so read the ratios.

Each run goes through the helper adjlist-peak (peak.cpp), which forks it,
times it from the fork to its end, takes its peak resident memory and kills
it after --timeout; the benchmark only waits for the helper, so that
nothing polls on the CPU measured.

Programs: adjlist; the floor (floor.cpp: the same reads, one store per edge
into the same lists, the report's bytes written line by line, no parsing or
formatting: the work no program doing this job can avoid, done adjlist's
way); the limit (limit.cpp: the same reads, 4 bytes an edge written in
order in 2 MiB pages and read back once, the report's bytes in as many
lines: the same work done as cheaply as the machine allows); iostream (the
same program with cin >> and cout << endl, baseline.cpp); wc -w (reads and
counts the words only); an awk and a Python program as a user would write
them; and any --extra NAME=CMD (an earlier build, say).  On small inputs,
the small floor (small_floor.c: a C program that reads the input and makes
the 1023 line writes of a report, each formatted with printf's "%d: \n";
on `1023 0` it writes adjlist's report).  Graphs, from the generator built
beside adjlist (gen.cpp), n = 1023:
  uniform  "x y" a line, sources and targets uniform in 1..1023
  wide     the same, targets over the whole 32-bit range
  star     every edge leaves vertex 1: one list of all the targets
  messy    as uniform, among runs of spaces, tabs, CR LF and blank lines

Printed per graph: the input's size and the memory allowed (4.4 bytes an
edge plus 64 MiB), then a table: median time (of the kept runs), MB/s of
input, ns per edge, peak resident memory, the median ratio to adjlist with
its quartiles, the ratios to the floor and to the limit (adjlist's measured
against each in rounds of their own; another program's is its ratio to
adjlist times adjlist's to the floor or the limit), and the rounds run.  A
line goes to standard error as each program is done, and the output of
every program but the floor, the limit and wc -w is checked to be adjlist's
report, byte for byte; the floor's and the limit's, to be as long.
With --scale, adjlist's time over the limit's on both of its graphs.  With
--pipe, a table a graph: adjlist and each --extra from `cat FILE |` against
from the file, and into `| cat > /dev/null` against into a file, and each
extra against adjlist on the same pipe; `cat` runs on a CPU of its own.

Small inputs, after the graphs: adjlist against the small floor on a
uniform graph of 1000 edges and on the input `1023 0`, in --small-rounds
paired rounds, each run twice and the second kept; a table of both times
and the median ratio with its quartiles.

--plot FILE.svg times the programs on uniform graphs of 1000, 3000, 10000,
30000, ... edges up to --plot-max instead of the four graphs (a table for
each, then one of every point), and draws each program's time per edge
against the edges on log axes: adjlist's median time, and another
program's as adjlist's times its median ratio to adjlist.  A program that
times out is left out of the larger graphs.  It needs matplotlib (on
Debian, python3-matplotlib), imported only for --plot; the rest of the
benchmark needs Python's standard library alone.

Rounds: --rounds for the floor, the limit and the --extra programs, whose
ratios are worth the most rounds; --ref-rounds for iostream and wc -w;
--slow-rounds for awk and Python, which take 20 to 200 times adjlist's time.
iostream, awk and Python are run once a round, not twice: a run of ten times
adjlist's time or more is its own warm-up.  A program that times out is not
run again on that graph, and is shown as "> T s".

Ctrl-C (or SIGTERM) ends every process the benchmark started and removes its
temporary files and graphs (the graphs in --data DIR are kept).
"""

import argparse
import hashlib
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))

AWK = r"""{
    gsub(/\r/, " ")  # awk splits fields on blanks and line feeds only
    for (i = 1; i <= NF; i++) {
        if (c == 0) n = $i
        else if (c == 1) m = $i
        else if (c % 2 == 0) x = $i
        else if (c <= 2 * m + 1) adj[x] = adj[x] $i " "
        c++
    }
}
END { for (k = 1; k <= n; k++) print k ": " adj[k] }"""

PYTHON = r"""
import sys
data = sys.stdin.buffer.read().split()
n, m = int(data[0]), int(data[1])
adj = [[] for _ in range(1024)]
for i in range(m):
    adj[int(data[2 + 2 * i])].append(int(data[3 + 2 * i]))
out = sys.stdout
for k in range(1, n + 1):
    out.write(f"{k}: " + "".join(f"{y} " for y in adj[k]) + "\n")
"""

KINDS = ["uniform", "wide", "star", "messy"]
PROGRAMS = ["adjlist", "floor", "limit", "iostream", "wc -w", "awk", "python"]
REFERENCE = {"iostream", "wc -w"}  # --ref-rounds
SLOW = {"awk", "python"}  # --slow-rounds
# Ten times adjlist's time or more: a run is its own warm-up, so these are
# run once a round, not twice.
ONCE = {"iostream", "awk", "python"}
NOT_A_REPORT = {"floor", "limit", "wc -w"}  # their output is not adjlist's report
SAME_SIZE = {"floor", "limit"}  # but as many bytes
REFERENCES = ["floor", "limit"]  # a column each, of every program's ratio to it
# Signals that end the benchmark, and with it everything it started.
ENDING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Run:
    """One run's wall seconds and peak resident KiB, as the peak helper
    measured them."""

    def __init__(self, wall, rss):
        self.wall, self.rss = wall, rss


class Failed(Exception):
    pass


def call(argv, **files):
    """Runs argv to its end and returns its status.  Stopped meanwhile, the
    benchmark sends it SIGTERM, on which the peak helper kills its command,
    and waits for it (subprocess.run would kill the helper alone)."""
    # The signals wait until the child is on the books; the helper
    # unblocks them in its own time.
    held = signal.pthread_sigmask(signal.SIG_BLOCK, ENDING)
    child = None
    try:
        child = subprocess.Popen(argv, **files)
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
        return child.wait()
    except BaseException:
        if child:
            child.terminate()
            child.wait()
        raise
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


class Runner:
    """Runs commands under the peak helper, which times them, gives their
    peak memory and ends them on a timeout; they run on the benchmark's
    own CPU, the `cat` of --pipe on a CPU of its own."""

    def __init__(self, cat_cpu, peak, folder):
        self.cat_cpu, self.peak = cat_cpu, peak
        self.out = os.path.join(folder, "out.txt")
        self.err = os.path.join(folder, "err.txt")

    def cat(self, **files):
        """`cat`, pinned to its CPU from its start."""
        cpu = self.cat_cpu
        return subprocess.Popen(
            ["cat"], preexec_fn=None if cpu is None else lambda: os.sched_setaffinity(0, {cpu}),
            **files)

    def run(self, cmd, src, timeout, pipe="", out=None):
        """Runs cmd with src on standard input and standard output to a
        file; with pipe "in", src comes through `cat FILE |`, with "out" the
        output goes into `| cat > /dev/null`.  Returns a Run, or None on a
        timeout."""
        argv = [self.peak] + (["-t", f"{timeout:g}"] if timeout else []) + cmd
        with open(src, "rb") as fin, open(out or self.out, "wb") as fout, \
                open(self.err, "w+b") as ferr:
            feeder = consumer = None
            try:
                stdin, stdout = fin, fout
                if pipe == "in":
                    feeder = self.cat(stdin=fin, stdout=subprocess.PIPE)
                    stdin = feeder.stdout
                elif pipe == "out":
                    consumer = self.cat(stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
                    stdout = consumer.stdin
                code = call(argv, stdin=stdin, stdout=stdout, stderr=ferr)
            finally:
                if feeder:  # without a reader left, cat ends
                    feeder.stdout.close()
                    feeder.wait()
                if consumer:  # at the end of its input, cat ends
                    consumer.stdin.close()
                    consumer.wait()
            ferr.seek(0)
            err = ferr.read().decode(errors="replace")
        # The helper's line comes last.
        rest, _, last = err.rstrip("\n").rpartition("\n")
        if code == 124 and last.startswith("adjlist-peak: timed out"):
            return None
        got = last.split()
        measured = len(got) == 2 and got[1].isdigit()
        if measured:
            err = rest
        if code != 0:
            raise Failed(f"{' '.join(cmd)} < {src} exited with {code}" +
                         (f":\n{err}" if err else ""))
        if not measured:
            raise Failed(f"the peak helper gave no time and memory for {' '.join(cmd)}")
        return Run(float(got[0]), int(got[1]))


def quartiles(xs):
    xs = sorted(xs)
    if len(xs) == 1:
        return xs[0], xs[0], xs[0]
    q = statistics.quantiles(xs, n=4, method="inclusive")
    return q[0], statistics.median(xs), q[2]


class Side:
    """A program on a graph: what one side of a round runs."""

    def __init__(self, name, cmd, src, pipe="", twice=True):
        self.name, self.cmd, self.src, self.pipe, self.twice = name, cmd, src, pipe, twice
        self.times = []  # wall seconds of the kept runs
        self.rss = 0  # peak KiB over the runs measured for it
        self.digest = None  # of its first report
        self.size = 0  # in bytes
        self.timed_out = False


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def measure(runner, side, timeout):
    """The wall seconds of side's kept run (None on a timeout), its peak
    memory and, the first time, its report's digest."""
    for _ in range(2 if side.twice else 1):  # the first of two is a warm-up
        run = runner.run(side.cmd, side.src, timeout, side.pipe)
        if run is None:
            side.timed_out = True
            return None
        side.rss = max(side.rss, run.rss)
        if side.digest is None and side.pipe != "out":
            side.digest, side.size = digest(runner.out), os.path.getsize(runner.out)
    side.times.append(run.wall)
    return run.wall


def pair(runner, a, b, rounds, timeout):
    """Rounds of a and b, AB then BA; returns b's ratios to a per round.
    Stops when either side times out."""
    ratios = []
    for r in range(rounds):
        kept = {}
        for side in (a, b) if r % 2 == 0 else (b, a):
            kept[side] = measure(runner, side, timeout)
            if kept[side] is None:
                return ratios
        ratios.append(kept[b] / kept[a])
    return ratios


def spread(ratios):
    q1, md, q3 = quartiles(ratios)
    return f"{md:.3f} [{q1:.3f}, {q3:.3f}]"


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print(flush=True)


def note(text):
    print(text, file=sys.stderr, flush=True)


def result(text):
    """A result of one line: in the report, and as progress too where the
    report does not go to the terminal."""
    print(text + "\n", flush=True)
    if not sys.stdout.isatty():
        note(text)


def generate(runner, gen, kind, edges, folder):
    path = os.path.join(folder, f"{kind}-{edges}.txt")
    if not os.path.exists(path):
        note(f"generating {kind}, {edges} edges")
        runner.run([gen, kind, str(edges)], os.devnull, None, out=path + ".tmp")
        os.replace(path + ".tmp", path)
    return path


def allowed(edges):
    """The most resident memory adjlist may take, in MiB: 4.4 bytes an edge
    plus 64 MiB, or 16 MiB in all up to 16368 edges."""
    return 16.0 if edges <= 16368 else (4.4 * edges + 64 * 2**20) / 2**20


def report_shape(runner, cmds, kind, path, timeout):
    """The bytes and lines of adjlist's report on path, from one run."""
    if runner.run(cmds["adjlist"], path, timeout) is None:
        raise Failed(f"adjlist took over {timeout} s on {kind}; raise --timeout")
    report = os.path.getsize(runner.out)
    with open(runner.out, "rb") as f:
        lines = sum(block.count(b"\n") for block in iter(lambda: f.read(1 << 20), b""))
    return report, lines


def limit_cmd(cmds, edges, report, lines):
    return cmds["limit"] + [str(edges), str(report), str(lines)]


def against_limit(runner, cmds, kind, path, edges, rounds, timeout):
    """adjlist's time over the limit's on path, per round, in rounds of
    their own."""
    report, lines = report_shape(runner, cmds, kind, path, timeout)
    a = Side("limit", limit_cmd(cmds, edges, report, lines), path)
    b = Side("adjlist", cmds["adjlist"], path)
    return pair(runner, a, b, rounds, timeout)


def bench_graph(runner, cmds, names, kind, path, edges, timeout, rounds_of):
    """Times every program in names against adjlist on one graph; prints a
    line per program as it goes and the graph's table at the end."""
    size = os.path.getsize(path)
    print(f"### {kind}: {edges} edges, {size / 1e6:.3g} MB (memory allowed: "
          f"{allowed(edges):.1f} MiB, 4.4 bytes an edge plus 64 MiB)\n", flush=True)
    # One run of adjlist first: the report's size and lines are the floor's
    # and the limit's arguments.
    report, lines = report_shape(runner, cmds, kind, path, timeout)
    shape = "one" if kind == "star" else "spread"
    cmds = dict(cmds, floor=cmds["floor"] + [shape, str(edges), str(report)],
                limit=limit_cmd(cmds, edges, report, lines))

    base = Side("adjlist", cmds["adjlist"], path)
    sides, ratios, spent = {}, {}, {}
    others = [n for n in names if n != "adjlist"]
    for name in others:
        side = Side(name, cmds[name], path, twice=name not in ONCE)
        t0 = time.monotonic()
        ratios[name] = pair(runner, base, side, rounds_of(name), timeout)
        spent[name] = time.monotonic() - t0
        sides[name] = side
        if base.timed_out:
            raise Failed(f"adjlist took over {timeout} s on {kind}; raise --timeout")
        if side.timed_out:
            note(f"{kind}: {name}: over {timeout} s, not run again on this graph")
        else:
            note(f"{kind}: {name}: {statistics.median(side.times):.3f} s, "
                 f"{spread(ratios[name])} x adjlist, {len(ratios[name])} rounds, "
                 f"{spent[name]:.0f} s")
    for _ in range(0 if others else rounds_of("adjlist")):
        if measure(runner, base, timeout) is None:
            raise Failed(f"adjlist took over {timeout} s on {kind}; raise --timeout")

    t_base = statistics.median(base.times)
    # adjlist over the floor and over the limit, per round
    to_ref = {r: [1 / x for x in ratios[r]] for r in REFERENCES if ratios.get(r)}
    rows = []

    def row(name, side, x_adjlist, rounds):
        """A program's row; its ratio to a reference is its ratio to
        adjlist times adjlist's to that reference."""
        if side.timed_out and not side.times:
            rows.append([name, f"> {timeout:g}", "", "", "", f"> {timeout / t_base:.0f}"] +
                        [f"> {timeout / t_base * statistics.median(to_ref[r]):.0f}"
                         if r in to_ref else "" for r in REFERENCES] + [0])
            return
        t = statistics.median(side.times)
        xs = []
        for r in REFERENCES:
            if name == r:
                xs.append("1")
            elif r in to_ref and name == "adjlist":
                xs.append(spread(to_ref[r]))
            elif r in to_ref and ratios.get(name):
                xs.append(f"{statistics.median(ratios[name]) * statistics.median(to_ref[r]):.3f}")
            else:
                xs.append("")
        rows.append([name, f"{t:.3f}", f"{size / 1e6 / t:.0f}", f"{t / edges * 1e9:.1f}",
                     f"{side.rss / 1024:.1f}" if side.rss else "", x_adjlist] + xs + [rounds])

    row("adjlist", base, "1", len(base.times))
    wrong = []
    for name in others:
        side, rs = sides[name], ratios[name]
        if side.timed_out and rs:
            note(f"{kind}: {name}: timed out after {len(rs)} rounds; shown from those")
        row(name, side, spread(rs) if rs else "", len(rs))
        if not side.digest:
            continue
        if name in SAME_SIZE and side.size != report:
            wrong.append(f"{name} wrote {side.size} bytes, not the report's {report}")
        elif name not in NOT_A_REPORT and side.digest != base.digest:
            wrong.append(f"{name}'s output is not adjlist's report")
    table(rows, ["program", "median s", "MB/s", "ns/edge", "peak MiB", "x adjlist [q1, q3]"] +
          [f"x {r}" for r in REFERENCES] + ["rounds"])
    if base.rss / 1024 > allowed(edges):
        print(f"adjlist's peak memory is over the allowance on {kind}\n")
    for line in wrong:
        print(f"{line} on {kind}\n")
    sys.stdout.flush()
    return base, sides, ratios


def pipes(runner, cmds, names, kind, path, rounds, timeout):
    """Each program of names from a pipe (`cat FILE |`) against from the
    file, and into a pipe (`| cat > /dev/null`) against into a file; and
    each but adjlist against adjlist, both taking the same pipe.  A table
    of the ratios, and a line for adjlist's."""
    ways = {"in": "from a pipe", "out": "into a pipe"}
    print(f"### {kind}: pipes, `cat` on cpu {runner.cat_cpu}\n", flush=True)
    rows, mine = [], {}
    for name in names:
        row = [name]
        for way in ways:
            rs = pair(runner, Side("file", cmds[name], path),
                      Side(way, cmds[name], path, pipe=way), rounds, timeout)
            row.append(spread(rs) if rs else "timed out")
            if name == "adjlist":
                mine[way] = row[-1]
            note(f"{kind}: {name} {ways[way]}: {row[-1]} x the file")
        for way in ways:
            if name == "adjlist":
                row.append("1")
                continue
            rs = pair(runner, Side("adjlist", cmds["adjlist"], path, pipe=way),
                      Side(name, cmds[name], path, pipe=way), rounds, timeout)
            row.append(spread(rs) if rs else "timed out")
            note(f"{kind}: {name} {ways[way]}: {row[-1]} x adjlist's")
        rows.append(row + [rounds])
    # (No "|" in a heading, which would split a column of the table.)
    table(rows, ["program", "from a pipe x from the file [q1, q3]",
                 "into a pipe x into a file [q1, q3]", "x adjlist, from a pipe",
                 "x adjlist, into a pipe", "rounds"])
    result(f"{kind}: adjlist from a pipe, {mine['in']} x the time from the file; into a pipe, "
           f"{mine['out']} x the time into a file, {rounds} rounds")


def plot_sizes(top):
    """Edges of the plot's graphs: 1000, 3000, 10000, 30000, ... up to top,
    and top itself."""
    sizes, decade = [], 1000
    while decade <= top:
        sizes += [e for e in (decade, 3 * decade) if e <= top]
        decade *= 10
    return sizes if sizes[-1] == top else sizes + [top]


def sweep(runner, gen, cmds, names, args, folder, rounds_of):
    """Times the programs on uniform graphs of every size of the plot, a
    table each; returns each program's (edges, ns per edge) points.
    adjlist's is its median time; another program's is adjlist's median
    times its median ratio to adjlist, which holds better than its own
    time.  A program that times out is not run on the larger graphs."""
    points = {n: [] for n in names}
    dropped = set()
    for edges in plot_sizes(args.plot_max):
        timeout = args.timeout * max(1, edges / 10**8)
        path = generate(runner, gen, "uniform", edges, folder)
        run = [n for n in names if n not in dropped]
        base, sides, ratios = bench_graph(
            runner, cmds, run, "uniform", path, edges, timeout,
            (lambda n: min(rounds_of(n), 6)) if edges > 10**7 else rounds_of)
        t = statistics.median(base.times)
        points["adjlist"].append((edges, t / edges * 1e9))
        for name, side in sides.items():
            if ratios[name]:
                points[name].append((edges, t * statistics.median(ratios[name]) / edges * 1e9))
            if side.timed_out:
                dropped.add(name)
        if args.data is None and edges > 10**7:
            os.remove(path)  # so that the largest graphs do not pile up
    shown = [n for n in names if points[n]]
    rows = []
    for edges in plot_sizes(args.plot_max):
        cells = [dict(points[n]).get(edges) for n in shown]
        rows.append([edges] + [f"{c:.1f}" if c is not None else "" for c in cells])
    print("### ns per edge, uniform graphs (the plot's points)\n")
    table(rows, ["edges"] + shown)
    return points


def pyplot():
    """matplotlib's pyplot, drawing to files; imported only for --plot."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit(f"bench/run.py: --plot needs matplotlib, which {sys.executable} does not "
                 "have; on Debian, install the package python3-matplotlib and run "
                 "bench/run.py with /usr/bin/python3")
    return plt


def draw(points, path, machine):
    plt = pyplot()
    fig, ax = plt.subplots(figsize=(9, 6))
    for name, pts in points.items():
        if pts:
            ax.plot([e for e, _ in pts], [t for _, t in pts], marker="o", markersize=4,
                    label=name, linewidth=2.5 if name == "adjlist" else 1.2)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("edges (uniform graph, n = 1023)")
    ax.set_ylabel("time per edge, ns (median of paired rounds)")
    fig.suptitle("adjlist, its floor and limit, and what a user would write instead: "
                 "time per edge against edges", fontsize=11)
    ax.set_title("\n".join(textwrap.wrap(machine, 120)), fontsize=8)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def small_inputs(runner, gen, cmds, args, folder):
    """adjlist against the small floor on 1000 edges and on `1023 0`:
    how far it runs above a program that reads the input and makes the
    report's 1023 writes."""
    if not os.access(cmds["small floor"][0], os.X_OK):
        note("bench/run.py: the small floor is not built (it needs a C compiler): the small "
             "inputs are not timed")
        return
    empty = os.path.join(folder, "empty-1023.txt")
    with open(empty, "w") as f:
        f.write("1023 0\n")
    inputs = [("1000 edges, n = 1023", generate(runner, gen, "uniform", 1000, folder)),
              ("1023 0", empty)]
    print(f"### small inputs: adjlist against the small floor, {args.small_rounds} rounds\n",
          flush=True)
    rows, wrong = [], []
    for name, path in inputs:
        a = Side("small floor", cmds["small floor"], path)
        b = Side("adjlist", cmds["adjlist"], path)
        rs = pair(runner, a, b, args.small_rounds, args.timeout)
        if not rs:
            raise Failed(f"adjlist or the small floor took over {args.timeout} s on {name}")
        if path == empty and a.digest != b.digest:
            wrong.append("the small floor's output on 1023 0 is not adjlist's report")
        note(f"small inputs: {name}: adjlist {spread(rs)} x the small floor")
        rows.append([name, os.path.getsize(path), f"{statistics.median(b.times) * 1e3:.2f}",
                     f"{statistics.median(a.times) * 1e3:.2f}", spread(rs), len(rs)])
    table(rows, ["input", "bytes", "adjlist ms", "small floor ms", "adjlist x small floor "
                 "[q1, q3]", "rounds"])
    for line in wrong:
        print(line + "\n", flush=True)


def machine_line(args, build):
    kind = "?"
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    kind = line.split("=", 1)[1].strip() or "none"
    except OSError:
        pass
    pinned = f"pinned to cpu {args.cpu}" if args.cpu >= 0 else "not pinned"
    return (f"machine: {platform.machine()}, {os.cpu_count()} cpus, {cpu_name()}{vectors()}, "
            f"{platform.system()} {platform.release()}; {pinned}; build {kind}, "
            f"{kernel_of(os.path.join(build, 'adjlist'))}")


def kernel_of(binary):
    """The kernel line of adjlist --version, as "kernel: avx2": the kernel the
    build picks on this processor, which the figures are of."""
    try:
        out = subprocess.run([binary, "--version"], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return "kernel: unknown"
    return next((line for line in out.splitlines() if line.startswith("kernel: ")),
                "kernel: unknown")


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown cpu"


def vectors():
    """Which of AVX2 and AVX-512 the processor has, as /proc/cpuinfo says
    (nothing where it says nothing)."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    flags = line.split(":", 1)[1].split()
                    return (" (" + ("AVX2" if "avx2" in flags else "no AVX2") +
                            (", AVX-512" if "avx512f" in flags else ", no AVX-512") + ")")
    except OSError:
        pass
    return ""


def busy_ticks():
    """Busy and total ticks of all cpus, from /proc/stat (None elsewhere)."""
    try:
        with open("/proc/stat") as f:
            v = list(map(int, f.readline().split()[1:8]))
        return sum(v) - v[3] - v[4], sum(v)
    except (OSError, ValueError, IndexError):
        return None


def check_build(build, cmds, names, extras):
    need = [os.path.join(build, "adjlist")] + [
        os.path.join(build, "bench", b) for b in ("adjlist-gen", "adjlist-peak")]
    need += [cmds[n][0] for n in names if os.sep in cmds[n][0]]
    missing = [p for p in dict.fromkeys(need) if not os.access(p, os.X_OK)]
    if missing:
        sys.exit("bench/run.py: not built: " + ", ".join(missing) + "\nbuild first, from the "
                 "repository's top:\n    cmake -B build -DCMAKE_BUILD_TYPE=Release && "
                 "cmake --build build\n(or name another build with --build DIR)")
    for n in names:
        if os.sep not in cmds[n][0] and not shutil.which(cmds[n][0]):
            sys.exit(f"bench/run.py: {cmds[n][0]} (for {n}) is not on PATH" +
                     ("" if n in extras else "; leave it out with --programs"))


def parse_args():
    doc = __doc__.split("\n\n", 1)
    parser = argparse.ArgumentParser(
        prog="bench/run.py", description=doc[0], epilog=doc[1],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    add = parser.add_argument
    add("--build", default=os.path.join(HERE, "..", "build"), metavar="DIR",
        help="the build to time, with its bench/ helpers (default: build)")
    add("--data", metavar="DIR",
        help="keep the graphs in DIR and use them again (default: a temporary folder, removed "
        "at the end)")
    add("--edges", type=int, default=10_000_000, metavar="N",
        help="edges in each graph (default: 10 million)")
    add("--kinds", default=",".join(KINDS), metavar="K,...",
        help="graphs, of " + ",".join(KINDS) + " (default: all)")
    add("--programs", default=",".join(PROGRAMS), metavar="P,...",
        help="programs, of " + ",".join(PROGRAMS) + " (default: all; adjlist is always timed)")
    add("--extra", action="append", default=[], metavar="NAME=CMD",
        help="another program to time as the floor is, e.g. before=../old/build/adjlist "
        "(may be given again)")
    add("--rounds", type=int, default=16, metavar="R",
        help="paired rounds for the floor, the limit and the extras (default: 16)")
    add("--ref-rounds", type=int, default=4, metavar="R",
        help="paired rounds for iostream and wc -w (default: 4)")
    add("--slow-rounds", type=int, default=2, metavar="R",
        help="paired rounds for awk and Python (default: 2)")
    add("--timeout", type=float, default=60, metavar="S",
        help="seconds a run may take before it is ended (default: 60; ten times as long "
        "with --scale and --huge)")
    add("--cpu", type=int, default=None, metavar="N",
        help="the cpu to run everything on, -1 for none (default: the last of this "
        "process's cpus)")
    add("--pipe", action="store_true",
        help="also time adjlist and the --extra programs reading from `cat FILE |` against "
        "reading the file, and writing into `| cat > /dev/null` against writing a file, and "
        "each extra against adjlist both ways, on each graph (--rounds rounds; cat runs on "
        "a cpu of its own, the one before the one measured)")
    add("--scale", action="store_true",
        help="also time adjlist on a uniform graph of ten times --edges against one of "
        "--edges: how linear it is (at most 6 rounds)")
    add("--huge", type=int, default=0, metavar="N",
        help="also time the floor, the limit and the extras against adjlist on a uniform "
        "graph of N "
        "edges (at most 6 rounds; 10^9 edges take 7.8 GB of disk, and about 10 minutes "
        "for each program besides adjlist)")
    add("--small-rounds", type=int, default=20, metavar="R",
        help="paired rounds of adjlist against the small floor, on 1000 edges and on "
        "`1023 0` (default: 20)")
    add("--plot", metavar="FILE.svg",
        help="instead of the graphs' tables, time the programs on uniform graphs of 1000, "
        "3000, 10000, ... edges up to --plot-max, and draw their time per edge against the "
        "edges, log axes, into FILE (needs matplotlib: on Debian, python3-matplotlib)")
    add("--plot-max", type=int, default=None, metavar="N",
        help="the largest graph of --plot, 1000 to 10^9 (default: 10 million, 2 to 3 "
        "minutes; 10^9 edges take 7.8 GB of disk, and over an hour)")
    add("--quick", action="store_true",
        help="a smoke run: 1000 edges, 2 rounds of each (10000 edges at most for --plot), "
        "a few seconds")
    args = parser.parse_args()
    if args.plot_max is None:
        args.plot_max = 10_000 if args.quick else 10_000_000
    if args.quick:
        args.edges, args.timeout = 1000, 30
        args.rounds = args.ref_rounds = args.slow_rounds = args.small_rounds = 2
    if not 1000 <= args.plot_max <= 10**9:
        parser.error("--plot-max must be from 1000 to 10^9")
    if args.plot:
        pyplot()  # now, not after the runs
    # Pinning needs Linux; elsewhere nothing is pinned.
    mask = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    if args.cpu is None:
        args.cpu = mask[-1] if mask else -1
    if args.cpu >= 0 and args.cpu not in mask:
        parser.error(f"cpu {args.cpu} is not among this process's cpus {mask}")
    for opt in ("rounds", "ref_rounds", "slow_rounds", "small_rounds", "edges"):
        if getattr(args, opt) < 1:
            parser.error(f"--{opt.replace('_', '-')} must be at least 1")
    return args, mask


def stop(signum, frame):
    raise KeyboardInterrupt


def main():
    args, mask = parse_args()
    build = os.path.abspath(args.build)
    cmds = {
        "adjlist": [os.path.join(build, "adjlist")],
        # Its arguments are added per graph.
        "floor": [os.path.join(build, "bench", "adjlist-floor")],
        "limit": [os.path.join(build, "bench", "adjlist-limit")],
        "small floor": [os.path.join(build, "bench", "adjlist-small-floor")],
        "iostream": [os.path.join(build, "bench", "adjlist-baseline")],
        "wc -w": ["wc", "-w"],
        "awk": ["awk", AWK],
        "python": [sys.executable, "-c", PYTHON],
    }
    names = [n for n in args.programs.split(",") if n]
    for n in names:
        if n not in PROGRAMS:
            sys.exit(f"bench/run.py: no program {n!r}; there are {', '.join(PROGRAMS)}")
    extras = []
    for extra in args.extra:
        name, _, cmd = extra.partition("=")
        if not name or not cmd or name in cmds:
            sys.exit(f"bench/run.py: --extra {extra!r}: give NAME=CMD, with a new name")
        cmds[name] = cmd.split()
        extras.append(name)
    # adjlist and the limit are timed whatever --programs says.
    names = ["adjlist"] + [n for n in names if n != "adjlist"] + extras
    if "limit" not in names:
        names.insert(1, "limit")
    kinds = [k for k in args.kinds.split(",") if k]
    for k in kinds:
        if k not in KINDS:
            sys.exit(f"bench/run.py: no graph {k!r}; there are {', '.join(KINDS)}")
    check_build(build, cmds, names, extras)

    # Pinned here, so that everything it starts runs on that cpu too; the
    # `cat` of --pipe on the one before it, or any other of this process's.
    cat_cpu = None
    if args.cpu >= 0:
        os.sched_setaffinity(0, {args.cpu})
        before = [c for c in mask if c < args.cpu]
        cat_cpu = before[-1] if before else ([c for c in mask if c != args.cpu] or [args.cpu])[0]
        if args.pipe and cat_cpu == args.cpu:
            note(f"bench/run.py: --pipe: cat shares cpu {args.cpu}, the only one this process has")

    def rounds_of(name):
        if name in SLOW:
            return args.slow_rounds
        if name in REFERENCE:
            return args.ref_rounds
        return args.rounds

    # Those ignored from the start (SIGINT in a shell's background job,
    # SIGHUP under nohup) stay ignored.
    for s in ENDING:
        if signal.getsignal(s) != signal.SIG_IGN:
            signal.signal(s, stop)
    own = args.data is None
    folder = scratch = None
    gen = os.path.join(build, "bench", "adjlist-gen")
    ticks = busy_ticks()
    began = time.monotonic()
    code = 0
    try:
        folder = tempfile.mkdtemp(prefix="adjlist-bench-") if own else args.data
        os.makedirs(folder, exist_ok=True)
        scratch = tempfile.mkdtemp(prefix="adjlist-bench-run-")
        runner = Runner(cat_cpu, os.path.join(build, "bench", "adjlist-peak"), scratch)
        print(machine_line(args, build))
        print(f"{args.edges} edges, n = 1023; rounds: {args.rounds} (floor, limit, extras), "
              f"{args.ref_rounds} (iostream, wc -w), {args.slow_rounds} (awk, python), "
              "AB/BA, second of two runs kept (iostream, awk, python: one run); output to a file\n",
              flush=True)
        if args.plot:
            plot = sweep(runner, gen, cmds, names, args, folder, rounds_of)
        for kind in [] if args.plot else kinds:
            path = generate(runner, gen, kind, args.edges, folder)
            bench_graph(runner, cmds, names, kind, path, args.edges, args.timeout,
                        rounds_of)
            if args.pipe:
                pipes(runner, cmds, ["adjlist"] + extras, kind, path, args.rounds,
                      args.timeout)
        if args.scale:
            small = generate(runner, gen, "uniform", args.edges, folder)
            large = generate(runner, gen, "uniform", args.edges * 10, folder)
            a = Side("small", cmds["adjlist"], small)
            b = Side("large", cmds["adjlist"], large)
            rounds, timeout = min(args.rounds, 6), args.timeout * 10
            rs = pair(runner, a, b, rounds, timeout)
            line = (f"linearity: uniform, {args.edges * 10} edges take {spread(rs)} times as "
                    f"long as {args.edges} (10 if linear), {len(rs)} rounds" if rs else
                    "linearity: timed out")
            result(line)
            for edges, path in ((args.edges, small), (args.edges * 10, large)):
                rs = against_limit(runner, cmds, "uniform", path, edges, rounds, timeout)
                result(f"linearity: uniform, {edges} edges: adjlist takes {spread(rs)} x the "
                       f"limit's time, {len(rs)} rounds" if rs else
                       f"linearity: uniform, {edges} edges against the limit: timed out")
        if args.huge:
            path = generate(runner, gen, "uniform", args.huge, folder)
            huge = [n for n in names if n in ["adjlist"] + REFERENCES] + extras
            rounds = min(args.rounds, 6)
            bench_graph(runner, cmds, huge, "uniform", path, args.huge,
                        args.timeout * 10, lambda _: rounds)
        small_inputs(runner, gen, cmds, args, folder)
        if args.plot:
            draw(plot, args.plot, machine_line(args, build))
            result(f"plot: {args.plot}")
        took = time.monotonic() - began
        busy = ""
        after = busy_ticks()
        if ticks and after and after[1] > ticks[1]:
            share = (after[0] - ticks[0]) / (after[1] - ticks[1]) * os.cpu_count()
            busy = f"; the machine was busy {share:.1f} cpus on average (this run: 1)"
        print(f"took {took / 60:.1f} minutes{busy}" if took > 120 else
              f"took {took:.0f} s{busy}", flush=True)
    except KeyboardInterrupt:
        code = 130
        note("bench/run.py: interrupted; ending what it started")
    except Failed as e:
        code = 1
        note(f"bench/run.py: {e}")
    finally:
        for s in ENDING:
            signal.signal(s, signal.SIG_IGN)
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
        if own and folder:
            shutil.rmtree(folder, ignore_errors=True)
        elif folder:
            for name in os.listdir(folder):
                if name.endswith(".tmp"):
                    os.remove(os.path.join(folder, name))
    return code


if __name__ == "__main__":
    sys.exit(main())
