#!/usr/bin/env python3
"""adjlist's storage on an older kernel: Debian 12's 6.1 kernel, booted under
qemu-system-x86_64 with software emulation, runs graphs that take the
storage down each of its paths, and each report must be the host's.

The storage maps, trims and advises its own blocks of pages (mmap, munmap,
madvise), the first MiB of its pool in 4 KiB pages and every block after
it in 2 MiB pages, and what a kernel makes of that advice differs from one
release to the next.  So the same program is run on Debian 12's kernel,
with transparent huge pages in each mode (madvise, then always, in one
boot: written to /sys/kernel/mm/transparent_hugepage/enabled between the
runs), and its report of each graph is compared with the host's: the byte
count and hash of standard output, and the status.  Its peak memory there
must be within the memory rule, 4.4 bytes an edge read and 64 MiB, as on
the host (tests/graphs.py), in either mode: with transparent huge pages
always on, any memory that the storage has not advised otherwise is backed
by 2 MiB pages at its first touch.  tests/graphs.cpp says which path of
the storage each graph takes.

BUILD is a build folder whose adjlist and adjlist-graphs are linked
statically, as the guest holds busybox and nothing else.  By hand (the
install as root):

    apt-get install --no-install-recommends qemu-system-x86
    cmake -B build-static -DCMAKE_EXE_LINKER_FLAGS=-static
    cmake --build build-static -j --target adjlist adjlist-graphs
    python3 tests/old_kernel.py build-static

The kernel's package (the newest linux-image-6.1.0-N-cloud-amd64 that
apt-cache lists, unless --kernel names one) and busybox-static are fetched
with apt-get download into BUILD/old-kernel/cache and unpacked there with
dpkg-deb -x, never installed: after an apt-get update, that needs no root.
This script writes the initramfs itself.  The guest makes each graph and
sums its report in one pipe (adjlist-graphs write NAME | adjlist |
adjlist-graphs sum), so no input or report is held in its memory; the host
runs the same binaries on the same graphs.  The guest's console is kept in
BUILD/old-kernel/console-PACKAGE.log.

It prints a PASS or FAIL line for each graph in each mode on each kernel,
and exits 1 on any FAIL: also where the guest does not finish within the
timeout, or stops early, when each graph it did not report fails.  It exits
2 when it cannot start (no qemu, no such package, a binary that is not
static).  A whole run takes about a minute on two processors of a current
x86-64 machine, almost all of it in the emulator, which runs the guest's
two processors.  With --adjlist, another static build of the program runs
with this build's graphs: an older commit's, say, to see a fault show.
"""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
import time

import graphs as graph_tests  # tests/graphs.py: a run on the host, the model, the rule

MODES = ["madvise", "always"]
MIB = graph_tests.MIB
THP = "/sys/kernel/mm/transparent_hugepage/enabled"
# A line of the guest's on the console: "old-kernel: WORD ...".
MARK = "old-kernel:"
KERNEL_PATTERN = re.compile(r"^linux-image-6\.1\.0-(\d+)-cloud-amd64$")


def fail_start(message):
    print("old_kernel.py: " + message, file=sys.stderr)
    sys.exit(2)


def need(tool, package):
    if not shutil.which(tool):
        fail_start("no %s: apt-get install --no-install-recommends %s" % (tool, package))


def is_static(path):
    """Whether the ELF file at path has no program interpreter: the guest
    has no dynamic loader and no libraries."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:
            return False  # not a 64-bit ELF file
        end = "<" if head[5] == 1 else ">"
        phoff, = struct.unpack(end + "Q", head[32:40])
        phentsize, phnum = struct.unpack(end + "HH", head[54:58])
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            p_type, = struct.unpack(end + "I", f.read(4))
            if p_type == 3:  # PT_INTERP
                return False
    return True


def newest_kernel():
    """The newest 6.1 cloud kernel package that apt-cache lists."""
    need("apt-cache", "apt")
    out = subprocess.run(["apt-cache", "search", "--names-only",
                          r"^linux-image-6\.1\.0-[0-9]+-cloud-amd64$"],
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        name = line.split(" ", 1)[0]
        m = KERNEL_PATTERN.match(name)
        if m:
            found.append((int(m.group(1)), name))
    if not found:
        fail_start("apt-cache lists no linux-image-6.1.0-N-cloud-amd64 "
                   "(run apt-get update first, or name one with --kernel)")
    return max(found)[1]


def fetch(package, cache):
    """The .deb of package in cache, downloaded with apt-get if it is not
    there yet, unpacked into cache/package; returns (folder, version)."""
    debs = sorted(glob.glob(os.path.join(cache, glob.escape(package) + "_*.deb")))
    if not debs:
        need("apt-get", "apt")
        cmd = ["apt-get", "download", package]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            # As root, apt hands the download to its own user, who may not
            # be able to write to the build folder.
            cmd[1:1] = ["-o", "APT::Sandbox::User=root"]
        got = subprocess.run(cmd, cwd=cache, capture_output=True, text=True)
        debs = sorted(glob.glob(os.path.join(cache, glob.escape(package) + "_*.deb")))
        if got.returncode != 0 or not debs:
            fail_start("apt-get download %s failed: %s" % (package, got.stderr.strip()))
    deb = debs[-1]
    need("dpkg-deb", "dpkg")
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True,
                             text=True, check=True).stdout.strip()
    folder = os.path.join(cache, package)
    stamp = os.path.join(folder, ".unpacked-" + version)
    if not os.path.exists(stamp):
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run(["dpkg-deb", "-x", deb, folder], check=True)
        open(stamp, "w").close()
    return folder, version


class Cpio:
    """An initramfs in cpio's newc format, which the kernel unpacks into
    its root file system before it runs /init."""

    def __init__(self):
        self.data = bytearray()
        self.ino = 0

    def entry(self, name, mode, body=b"", rdev=(0, 0)):
        self.ino += 1
        fields = (self.ino, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1],
                  len(name) + 1, 0)
        self.data += b"070701" + b"".join(b"%08x" % v for v in fields)
        self.data += name.encode() + b"\0"
        self.pad()
        self.data += body
        self.pad()

    def pad(self):
        self.data += b"\0" * (-len(self.data) % 4)

    def dir(self, name):
        self.entry(name, 0o040755)

    def file(self, name, body, mode=0o755):
        self.entry(name, 0o100000 | mode, body)

    def chardev(self, name, major, minor):
        self.entry(name, 0o020600, rdev=(major, minor))

    def finish(self):
        self.entry("TRAILER!!!", 0)
        return bytes(self.data)


def guest_init(graphs, modes):
    """The guest's /init: a busybox sh script that runs every graph in each
    mode and says what came out, a line each, on the console."""
    lines = [
        "#!/bin/busybox sh",
        "/bin/busybox --install -s /bin",
        "export PATH=/bin",
        "mount -t proc proc /proc",
        "mount -t sysfs sys /sys",
        'echo "%s kernel $(uname -r)"' % MARK,
        'echo "%s picks $(adjlist --version | sed -n "s/^kernel: //p")"' % MARK,
        "now() { read up idle </proc/uptime; echo $up; }",
    ]
    for mode in modes:
        lines += [
            "echo %s >%s" % (mode, THP),
            'echo "%s thp %s $(cat %s)"' % (MARK, mode, THP),
        ]
        for g in graphs:
            # The status of adjlist, in the middle of the pipe, goes
            # through a file, as does its peak memory (adjlist-graphs peak,
            # which exits with the status as the shell gives it); its
            # standard error is said only if there is any, a line at a time.
            lines += [
                "rm -f /tmp/peak",
                "t0=$(now)",
                "adjlist-graphs write %s | { adjlist-graphs peak /tmp/peak adjlist 2>/tmp/err;"
                " echo $? >/tmp/status; } | adjlist-graphs sum >/tmp/sum" % g,
                "t1=$(now)",
                "peak=$(cat /tmp/peak)",
                'while read line; do echo "%s stderr %s %s $line"; done </tmp/err'
                % (MARK, mode, g),
                'echo "%s result %s %s $(cat /tmp/sum) $(cat /tmp/status) $t0 $t1 ${peak:-0}"'
                % (MARK, mode, g),
            ]
    lines += ['echo "%s done"' % MARK, "poweroff -f", ""]
    return "\n".join(lines).encode()


def initramfs(busybox, adjlist, graphs_bin, init):
    c = Cpio()
    for d in ("bin", "dev", "proc", "sys", "tmp"):
        c.dir(d)
    # The kernel opens the console for init before anything is mounted.
    c.chardev("dev/console", 5, 1)
    c.chardev("dev/null", 1, 3)
    for name, path in (("bin/busybox", busybox), ("bin/adjlist", adjlist),
                       ("bin/adjlist-graphs", graphs_bin)):
        with open(path, "rb") as f:
            c.file(name, f.read())
    c.file("init", init)
    return c.finish()


def host_report(adjlist, graphs_bin, name):
    """(bytes, hash, status) of the graph name on the host, status as the
    shell gives it (128 + the signal that ended it)."""
    summed, code, _, _ = graph_tests.run(adjlist, graphs_bin, name)
    size, digest = summed.split()
    return size, digest, str(128 - code if code < 0 else code)


def boot(qemu, kernel, initrd, memory, timeout, console_log):
    """Boots kernel with initrd; returns the guest's lines that hold MARK
    (each as the time it came and its words after MARK), whether the guest
    said it was done, whether it was stopped at the timeout, and qemu's
    status."""
    cmd = [qemu, "-accel", "tcg", "-cpu", "max", "-smp", "2", "-m", str(memory),
           "-nographic", "-no-reboot", "-net", "none",
           "-kernel", kernel, "-initrd", initrd,
           "-append", "console=ttyS0 panic=-1 quiet rdinit=/init"]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    marked = []
    # The console is read on a thread, so that a guest that hangs without
    # a word is stopped at the timeout all the same.
    def read():
        with open(console_log, "wb") as log:
            for raw in proc.stdout:
                log.write(raw)
                log.flush()
                line = raw.decode("utf-8", "replace").strip("\r\n")
                at = line.find(MARK)
                if at >= 0:
                    marked.append((time.monotonic(), line[at + len(MARK):].split()))
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    timed_out = False
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        proc.kill()
        proc.wait()
    reader.join(5)
    done = any(words[:1] == ["done"] for _, words in marked)
    return marked, done, timed_out, proc.returncode


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 1)[0],
        epilog=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", metavar="BUILD",
                        help="a build folder with static adjlist and adjlist-graphs")
    parser.add_argument("--adjlist", metavar="PATH",
                        help="the program to run (default: BUILD/adjlist), linked statically")
    parser.add_argument("--kernel", metavar="PACKAGE", action="append",
                        help="a kernel's package, booted in turn if given more than once "
                             "(default: the newest linux-image-6.1.0-N-cloud-amd64 that "
                             "apt-cache lists)")
    parser.add_argument("--modes", metavar="LIST", default=",".join(MODES),
                        help="the transparent huge page modes, in order (default: %(default)s)")
    parser.add_argument("--graphs", metavar="LIST", help="the graphs to run, as mid-share,star "
                        "(default: every one that adjlist-graphs names)")
    parser.add_argument("--timeout", metavar="SECONDS", type=float, default=600,
                        help="seconds the guest has to boot, run and power off "
                             "(default: %(default)s)")
    parser.add_argument("--memory", metavar="MIB", type=int, default=2048,
                        help="the guest's memory in MiB (default: %(default)s)")
    parser.add_argument("--qemu", metavar="PATH", default="qemu-system-x86_64",
                        help="the emulator (default: %(default)s)")
    args = parser.parse_args()

    graphs_bin = os.path.abspath(os.path.join(args.build, "adjlist-graphs"))
    adjlist = os.path.abspath(args.adjlist or os.path.join(args.build, "adjlist"))
    for path in (graphs_bin, adjlist):
        if not os.path.isfile(path):
            fail_start("no %s: build it (see --help)" % path)
        if not is_static(path):
            fail_start("%s is not linked statically (see --help)" % path)
    need(args.qemu, "qemu-system-x86")
    qemu = shutil.which(args.qemu)
    names = subprocess.run([graphs_bin, "names"], capture_output=True, text=True,
                           check=True).stdout.split()
    graphs = args.graphs.split(",") if args.graphs else names
    for g in graphs:
        if g not in names:
            fail_start("no graph named %r (there are: %s)" % (g, " ".join(names)))
    modes = args.modes.split(",")
    for mode in modes:
        if mode not in ("always", "madvise", "never"):
            fail_start("no transparent huge page mode %r" % mode)

    work = os.path.join(os.path.abspath(args.build), "old-kernel")
    cache = os.path.join(work, "cache")
    os.makedirs(cache, exist_ok=True)
    busybox_dir, busybox_version = fetch("busybox-static", cache)
    busybox = os.path.join(busybox_dir, "bin", "busybox")
    packages = args.kernel or [newest_kernel()]
    booted = []
    for package in packages:
        folder, version = fetch(package, cache)
        vmlinuz = glob.glob(os.path.join(folder, "boot", "vmlinuz-*"))
        if len(vmlinuz) != 1:
            fail_start("%s holds no one boot/vmlinuz-*" % package)
        booted.append((package, version, vmlinuz[0]))
    print("busybox-static %s; %s" % (busybox_version, subprocess.run(
        [qemu, "--version"], capture_output=True, text=True).stdout.splitlines()[0]))
    sys.stdout.flush()

    start = time.monotonic()
    expected = {g: host_report(adjlist, graphs_bin, g) for g in graphs}
    rules = {g: graph_tests.memory_rule(graph_tests.expectation(graphs_bin, g)["edges"])
             for g in graphs}
    print("host: %d graphs in %.1f s" % (len(graphs), time.monotonic() - start))
    sys.stdout.flush()

    initrd = os.path.join(work, "initramfs.cpio")
    with open(initrd, "wb") as f:
        f.write(initramfs(busybox, adjlist, graphs_bin, guest_init(graphs, modes)))
    passed = failed = 0
    for package, version, vmlinuz in booted:
        console = os.path.join(work, "console-%s.log" % package)
        p, f = run_guest(args, qemu, package, version, vmlinuz, initrd, console, graphs,
                         modes, expected, rules)
        passed += p
        failed += f
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def run_guest(args, qemu, package, version, vmlinuz, initrd, console, graphs, modes,
              expected, rules):
    """Boots one kernel, prints a line for each graph in each mode, and
    returns the counts passed and failed."""
    start = time.monotonic()
    marked, done, timed_out, status = boot(qemu, vmlinuz, initrd, args.memory, args.timeout,
                                           console)
    took = time.monotonic() - start
    release = scanner = "?"
    booted = None
    modes_seen = {}
    results = {}
    errors = {}
    for at, words in marked:
        if words[:1] == ["kernel"] and len(words) == 2:
            release = words[1]
            booted = at - start
        elif words[:1] == ["picks"] and len(words) == 2:
            scanner = words[1]
        elif words[:1] == ["thp"] and len(words) >= 2:
            modes_seen[words[1]] = " ".join(words[2:])
        elif words[:1] == ["stderr"] and len(words) >= 3:
            errors.setdefault((words[1], words[2]), []).append(" ".join(words[3:]))
        elif words[:1] == ["result"] and len(words) == 9:
            results[(words[1], words[2])] = words[3:]
    print("%s %s: kernel %s, %s; adjlist's scanner %s; %s in %.1f s (qemu's status %s)" % (
        package, version, release,
        "its init ran %.1f s after qemu started" % booted if booted is not None
        else "its init never spoke", scanner,
        "done" if done else "NOT done", took, status))
    passed = failed = 0
    if booted is not None and package != "linux-image-" + release:
        print("FAIL %s: the guest runs kernel %s" % (package, release))
        failed += 1
    for mode in modes:
        shown = modes_seen.get(mode, "")
        # The kernel shows the mode in effect in brackets: "always [madvise] never".
        mode_ok = "[%s]" % mode in shown.split()
        for g in graphs:
            where = "%s %s thp=%s" % (g, package, mode)
            got = results.get((mode, g))
            if got is None:
                why = ("the guest did not finish within %g s" % args.timeout if timed_out
                       else "the guest stopped before it" if not done else "not reported")
                print("FAIL %s: no result (%s)" % (where, why))
                failed += 1
                continue
            size, digest, code, t0, t1, peak_kib = got
            want = expected[g]
            peak, rule = int(peak_kib) * 1024, rules[g]
            if not mode_ok:
                print("FAIL %s: the guest's %s reads %r" % (where, THP, shown))
                failed += 1
            elif want[2] != "0":
                print("FAIL %s: the host's run failed too, with status %s" % (where, want[2]))
                failed += 1
            elif (size, digest, code) == want and peak <= rule:
                print("PASS %s: %s bytes, status %s, peak %.1f of %.1f MiB, %.1f s" % (
                    where, size, code, peak / MIB, rule / MIB, float(t1) - float(t0)))
                passed += 1
            elif (size, digest, code) == want:
                print("FAIL %s: a peak of %.1f MiB, past the memory rule's %.1f" % (
                    where, peak / MIB, rule / MIB))
                failed += 1
            else:
                print("FAIL %s: %s bytes, hash %s, status %s; the host: %s bytes, hash %s, "
                      "status %s" % ((where, size, digest, code) + want))
                for line in errors.get((mode, g), [])[:3]:
                    print("  its standard error: %s" % line)
                failed += 1
    if failed:
        print("the guest's console is in %s" % console)
    sys.stdout.flush()
    return passed, failed


if __name__ == "__main__":
    sys.exit(main())
