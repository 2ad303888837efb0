#!/usr/bin/env python3
"""Checks the table of kernels, and that a build of adjlist runs the kernel it must.

usage: kernel.py BINARY KERNELS LISTER VERSION MANPAGE

KERNELS is the list of kernels the build allows, as it was built with
(sse2,plain); empty for every kernel the compiler can build.  LISTER is
adjlist-kernels, which prints the rows of the program's table of kernels,
best first, each with whether the processor can run it and the processor
features it needs, and then each kernel file with whether the compiler
built it.  Checked:

- the table: plain last and needing nothing, each name once, a row for
  each kernel file the compiler built and none for any other, each row
  needing more features than the next (so that the rows are in order of
  preference), and, where /proc/cpuinfo is there, each row runnable
  exactly where the processor has every feature it needs;
- the manual page MANPAGE names each kernel as "kernel: NAME";
- the build picks the first row that it allows and the processor can run
  (plain, which is always allowed, where there is none), and BINARY
  --version prints exactly

    adjlist VERSION
    kernel: NAME
    COPYRIGHT
    License LICENSE: GIST
    There is NO WARRANTY, to the extent permitted by law.

  on standard output, with status 0 and nothing on standard error:
  COPYRIGHT is the first line of LICENSE, beside this folder, and LICENSE
  names the terms that follow it there, GIST what they allow.
"""

import os
import re
import subprocess
import sys

LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")


def cpu_flags():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return None


def table_faults(rows, files, flags, manual):
    """What is wrong with the table of kernels: a list of lines."""
    faults = []
    names = [row["name"] for row in rows]
    if names[-1:] != ["plain"] or rows[-1]["needs"] or len(set(names)) != len(names):
        faults.append(f"the rows are {names}: plain last, needing nothing, each name once")
    built = [name for name, state in files if state == "built"]
    if sorted(built) != sorted(n for n in names if n != "plain"):
        faults.append(f"rows {names} for the kernel files built {built}: a row each, no other")
    for above, below in zip(rows, rows[1:]):
        if not above["needs"] > below["needs"]:
            faults.append(f"row {above['name']} needs {sorted(above['needs'])}, not more than"
                          f" row {below['name']}'s {sorted(below['needs'])}: out of order, or"
                          f" its ADJLIST_NEEDS_ list lacks"
                          f" {sorted(below['needs'] - above['needs'])} of the row below")
    if flags is not None:
        for row in rows:
            if row["here"] != (row["needs"] <= flags):
                faults.append(f"row {row['name']} says {'yes' if row['here'] else 'no'}, the"
                              f" processor has {sorted(row['needs'] & flags)} of"
                              f" {sorted(row['needs'])}")
    for name in [name for name, _ in files] + ["plain"]:
        if f"kernel: {name}" not in manual:
            faults.append(f"the manual page does not name the kernel {name!r}")
    return faults


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    binary, allowed, lister, version, manpage = sys.argv[1:]
    try:
        listed = subprocess.run([lister], capture_output=True, text=True, check=True).stdout
        with open(manpage, encoding="utf-8") as f:
            manual = f.read()
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"FAIL cannot list the kernels: {e}")
    rows, files = [], []
    for line in listed.splitlines():
        kind, name, *rest = line.split()
        if kind == "row":
            rows.append({"name": name, "here": rest[0] == "yes", "needs": set(rest[1:])})
        else:
            files.append((name, rest[0]))
    failures = table_faults(rows, files, cpu_flags(), manual)
    names = [row["name"] for row in rows]
    allows = set(allowed.split(",")) | {"plain"} if allowed else set(names)
    want = next((row["name"] for row in rows if row["here"] and row["name"] in allows), "plain")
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
