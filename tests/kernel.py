#!/usr/bin/env python3
"""Checks that a build of adjlist runs the kernel it must, by its --version,
and that --version says what GNU's coding standards ask for.

usage: kernel.py BINARY KERNELS LISTER VERSION

KERNELS is the list of kernels the build allows, as it was built with
(sse2,plain); empty for every kernel the compiler can build.  LISTER is
adjlist-kernels, which prints every kernel the compiler built, best first,
and whether the processor can run it.  The build must pick the first of
those that it allows and the processor can run (plain, which is always
allowed, where there is none), and BINARY --version must print exactly

    adjlist VERSION
    kernel: NAME
    COPYRIGHT
    License LICENSE: GIST
    There is NO WARRANTY, to the extent permitted by law.

on standard output, with status 0 and nothing on standard error:
COPYRIGHT is the first line of LICENSE, beside this folder, and LICENSE
names the terms that follow it there, GIST what they allow.  Where
/proc/cpuinfo is there, what LISTER says of the kernels named in FLAGS
below is checked against the processor's flags too.
"""

import os
import re
import subprocess
import sys

LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")

# The processor flags (as /proc/cpuinfo names them) that a kernel needs.
FLAGS = {"avx2": {"avx2", "bmi1", "popcnt"}, "sse2": {"sse2"}}


def cpu_flags():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return None


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    binary, allowed, lister, version = sys.argv[1:]
    failures = []
    try:
        listed = subprocess.run([lister], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"FAIL cannot list the kernels: {e}")
    kernels = [line.split() for line in listed.splitlines()]
    names = [name for name, _ in kernels]
    if names[-1:] != ["plain"] or len(set(names)) != len(names):
        failures.append(f"{lister} lists {names}: plain last, each once")
    flags = cpu_flags()
    if flags is not None:
        for name, here in kernels:
            if name in FLAGS and (here == "yes") != (FLAGS[name] <= flags):
                failures.append(f"{lister} says {name} {here}, the processor has"
                                f" {sorted(FLAGS[name] & flags)} of {sorted(FLAGS[name])}")
    allows = set(allowed.split(",")) | {"plain"} if allowed else set(names)
    want = next((name for name, here in kernels if here == "yes" and name in allows), "plain")
    try:
        run = subprocess.run([binary, "--version"], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL)
    except OSError as e:
        sys.exit(f"FAIL cannot run {binary}: {e.strerror}")
    with open(LICENSE, encoding="utf-8") as f:
        copyright_line = f.readline().rstrip("\n")
    shown = f"adjlist {version}\nkernel: {want}\n{copyright_line}\nLicense NAME: GIST\n" \
        "There is NO WARRANTY, to the extent permitted by law.\n"
    pattern = re.escape(shown).replace(re.escape("NAME: GIST"), r"\S+: [^\n]+")
    if (run.returncode, run.stderr) != (0, "") or not re.fullmatch(pattern, run.stdout):
        failures.append(f"{binary} --version, allowing {allowed or 'every kernel'}:"
                        f" expected {shown!r} and status 0,"
                        f" got {run.stdout!r}, {run.stderr!r}, status {run.returncode}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print(f"PASS {binary} runs {want} (allowed: {allowed or 'every kernel'};"
              f" built: {' '.join(names)})")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
