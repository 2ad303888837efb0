#!/usr/bin/env python3
"""Benchmark: adjlist against what a user would write instead.

usage: bench/run.py [--build DIR] [--edges N] [--runs R] [--kinds K,...]
                    [--programs P,...] [--extra NAME=CMD ...] [--scale]
                    [--huge N] [--pipe] [--quick]

Generates the graphs (with the generator built beside adjlist), then runs
every program on every graph, interleaved, R times, standard output to a
file.  For each it prints the median wall time, MB/s of input, ns per edge,
peak resident memory, and the time as a multiple of adjlist's and of the
floor's in the same round.  The floor (floor.cpp) does only the work that no
program can avoid: the same reads, one store per edge, the report's bytes
written line by line.  --scale adds a graph ten times as large, for the
linearity of adjlist alone; --huge N times adjlist, the floor and the
--extra programs on a uniform graph of N edges; --pipe times adjlist reading
from `cat file |`; --quick is a smoke run on a tiny graph.
"""

import argparse
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEAK = None  # the helper that reports a command's peak memory

AWK = r"""{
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


def programs(build):
    return {
        "adjlist": [os.path.join(build, "adjlist")],
        "floor": [os.path.join(build, "bench", "adjlist-floor")],  # its arguments per graph
        "iostream": [os.path.join(build, "bench", "adjlist-baseline")],
        "wc -w": ["wc", "-w"],
        "awk": ["awk", AWK],
        "python": [sys.executable, "-c", PYTHON],
    }


def run_once(cmd, path, out, pipe, timeout, peak):
    """Wall seconds and peak resident KiB of cmd with path on stdin."""
    with open(path, "rb") as src, open(out, "wb") as dst, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        feeder = None
        if pipe:
            feeder = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
            stdin = feeder.stdout
        else:
            stdin = src
        # In a session of its own, so that a timeout ends the command too,
        # not only the helper that waits for it.
        proc = subprocess.Popen([peak] + cmd, stdin=stdin, stdout=dst, stderr=err,
                                start_new_session=True)
        if feeder:
            feeder.stdout.close()
        deadline = start + timeout
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.killpg(proc.pid, signal.SIGKILL)
                os.wait4(proc.pid, 0)
                if feeder:
                    feeder.kill()
                    feeder.wait()
                return None, None
            time.sleep(0.002)
        elapsed = time.monotonic() - start
        if feeder:
            feeder.wait()
        err.seek(0)
        lines = err.read().decode(errors="replace").split()
        if os.waitstatus_to_exitcode(status) != 0 or not lines:
            sys.exit(f"{cmd[0]} failed on {path}")
        return elapsed, int(lines[-1])


def generate(build, kind, edges, folder):
    path = os.path.join(folder, f"{kind}-{edges}.txt")
    if not os.path.exists(path):
        with open(path + ".tmp", "wb") as f:
            subprocess.run([os.path.join(build, "bench", "adjlist-gen"), kind, str(edges)],
                           stdout=f, check=True)
        os.replace(path + ".tmp", path)
    return path


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def with_floor(cmds, kind, path, edges, out):
    """cmds with the floor's arguments for this graph: its shape, its edges,
    and the size of the report, which adjlist writes once here."""
    with open(path, "rb") as src, open(out, "wb") as dst:
        subprocess.run(cmds["adjlist"], stdin=src, stdout=dst, check=True)
    shape = "one" if kind == "star" else "spread"
    floor = cmds["floor"][:1] + [shape, str(edges), str(os.path.getsize(out))]
    return dict(cmds, floor=floor)


def bench(names, cmds, path, edges, runs, out, timeout, pipe=False):
    """Runs every program runs times, interleaved; returns a row per program."""
    times = {name: [] for name in names}
    rss = {name: 0 for name in names}
    for _ in range(runs):
        for name in names:
            if times[name] and times[name][-1] is None:
                continue  # timed out once: not again
            t, m = run_once(cmds[name], path, out, pipe and name == "adjlist", timeout, PEAK)
            times[name].append(t)
            rss[name] = max(rss[name], m or 0)
    size = os.path.getsize(path) / 1e6
    medians = {n: statistics.median(t) if None not in t else None for n, t in times.items()}
    base = medians["adjlist"]
    floor = medians.get("floor")
    rows = []
    for name in names:
        t = medians[name]
        if t is None:
            rows.append([name, f"> {timeout} s", "", "", "", f"> {timeout / base:.0f}",
                         f"> {timeout / floor:.0f}" if floor else ""])
            continue
        rows.append([name, f"{t:.3f}", f"{size / t:.0f}", f"{t / edges * 1e9:.1f}",
                     f"{rss[name] / 1024:.1f}", f"{t / base:.2f}",
                     f"{t / floor:.2f}" if floor else ""])
    return rows, medians


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--data", default=None, help="folder for the graphs (default: a temp one)")
    parser.add_argument("--edges", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--kinds", default="uniform,wide,star,messy")
    parser.add_argument("--programs", default="adjlist,floor,iostream,wc -w,awk,python")
    parser.add_argument("--extra", action="append", default=[], metavar="NAME=CMD",
                        help="another program to time, e.g. old=../old/adjlist")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--scale", action="store_true")
    parser.add_argument("--huge", type=int, default=0, metavar="N",
                        help="also time adjlist, the floor and the extras on N uniform edges")
    parser.add_argument("--pipe", action="store_true")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    if args.quick:
        args.edges, args.runs, args.timeout = 1000, 1, 30
    global PEAK
    PEAK = os.path.join(args.build, "bench", "adjlist-peak")
    cmds = programs(args.build)
    names = args.programs.split(",")
    for extra in args.extra:
        name, _, cmd = extra.partition("=")
        cmds[name] = cmd.split()
        names.append(name)
    if "adjlist" not in names:
        names.insert(0, "adjlist")

    folder = args.data or tempfile.mkdtemp(prefix="adjlist-bench-")
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, "out.txt")
    print(f"machine: {platform.machine()}, {os.cpu_count()} cpus, {cpu_name()}")
    print(f"{args.edges} edges, n = 1023, median of {args.runs} runs, output to a file\n")
    header = ["program", "median s", "MB/s", "ns/edge", "peak MiB", "x adjlist", "x floor"]
    for kind in args.kinds.split(","):
        path = generate(args.build, kind, args.edges, folder)
        size = os.path.getsize(path)
        limit = (4.4 * args.edges + 16 * 2**20) / 2**20
        print(f"### {kind}: {size / 1e6:.0f} MB (memory allowed: {limit:.1f} MiB,"
              " 4.4 bytes an edge and 16 MiB)\n")
        graph_cmds = with_floor(cmds, kind, path, args.edges, out)
        rows, file_t = bench(names, graph_cmds, path, args.edges, args.runs, out,
                             args.timeout)
        table(rows, header)
        print()
        if args.pipe:
            _, pipe_t = bench(["adjlist"], cmds, path, args.edges, args.runs, out, args.timeout,
                              pipe=True)
            print(f"from a pipe: {pipe_t['adjlist']:.3f} s, from the file: "
                  f"{file_t['adjlist']:.3f} s, ratio {pipe_t['adjlist'] / file_t['adjlist']:.2f}\n")
    if args.scale:
        small = generate(args.build, "uniform", args.edges, folder)
        large = generate(args.build, "uniform", args.edges * 10, folder)
        _, t1 = bench(["adjlist"], cmds, small, args.edges, args.runs, out, args.timeout)
        _, t10 = bench(["adjlist"], cmds, large, args.edges * 10, args.runs, out, args.timeout)
        print(f"linearity: {args.edges * 10} edges take {t10['adjlist'] / t1['adjlist']:.1f}"
              f" times as long as {args.edges} ({t10['adjlist']:.3f} s / {t1['adjlist']:.3f} s)\n")
    if args.huge:
        path = generate(args.build, "uniform", args.huge, folder)
        print(f"### uniform, {args.huge} edges: {os.path.getsize(path) / 1e9:.1f} GB\n")
        huge = [n for n in names if n in ("adjlist", "floor")] + \
            [extra.partition("=")[0] for extra in args.extra]
        graph_cmds = with_floor(cmds, "uniform", path, args.huge, out)
        rows, _ = bench(huge, graph_cmds, path, args.huge, min(args.runs, 3), out,
                        args.timeout * 10)
        table(rows, header)
        print()
    if not args.data:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown cpu"


if __name__ == "__main__":
    main()
