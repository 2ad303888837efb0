#!/usr/bin/env python3
"""What the README shows holds for the program.

usage: readme.py BINARY README CASES VERSION BENCH_README [PROGRAM...]

- Every example, a line "    $ COMMAND" and the lines under it, prints just
  those lines when COMMAND is run from the top of the source tree, with
  BINARY as adjlist (and build/adjlist).
- Every message in a table (a `adjlist: ...` in a line that starts with
  "|") is a case of CASES: the err: of one, or matched by the err~: of one.
- Each first argument that the table's row of the refused argument names
  (`--help`, ...) is run by an example with another argument after it,
  and BINARY --help lists it.
- BINARY --version says VERSION, project()'s, where the tree is no Git
  checkout or is at the commit that set VERSION; past that commit,
  VERSION-N-gHASH, N the commits since, HASH the commit checked out
  (VERSION-gHASH in a shallow clone, which cannot count them).
- The usage that BENCH_README's table shows for each PROGRAM of the
  benchmark is the one it prints when run without arguments.
"""

import os
import re
import subprocess
import sys
import tempfile

from run_cases import parse


def examples(text):
    """(command, output) for each example."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("    $ "):
            out = []
            for below in lines[i + 1:]:
                if not below.startswith("    ") or below.startswith("    $ "):
                    break
                out.append(below[4:] + "\n")
            yield line[6:], "".join(out)


def messages(text):
    for line in text.split("\n"):
        if line.startswith("|"):
            yield from re.findall(r"`(adjlist: [^`]*)`", line)


def first_arguments(text):
    """The first arguments that the row of the refused argument names, in order."""
    for line in text.split("\n"):
        if line.startswith("|") and "`adjlist: unexpected argument" in line:
            return list(dict.fromkeys(re.findall(r"`(-[^`]*)`", line.split("|")[1])))
    return []


def git(top, *args):
    """What git ARGS prints in top, or None where it fails."""
    try:
        run = subprocess.run(["git", *args], cwd=top, capture_output=True, text=True)
    except OSError:
        return None
    return run.stdout.strip() if run.returncode == 0 else None


def version_fault(said, version, top):
    """Why said, the first line of --version, is wrong for the tree at top, or None."""
    here = git(top, "rev-parse", "--show-toplevel")
    head = git(top, "rev-parse", "HEAD")
    set_at = None  # the commit that set the version, where Git can tell
    if here is None or head is None or os.path.realpath(here) != os.path.realpath(top):
        past = False  # no checkout of this tree
    else:
        if git(top, "rev-parse", "--is-shallow-repository") != "true":
            set_at = git(top, "log", "-1", "--format=%H",
                         f"-Sproject(adjlist VERSION {version} ", "--", "CMakeLists.txt")
        past = set_at != head
    if not past:
        return None if said == f"adjlist {version}" else \
            f"--version says {said!r}, not 'adjlist {version}', at the release"
    since = git(top, "rev-list", "--count", f"{set_at}..HEAD") if set_at else None
    m = re.fullmatch(rf"adjlist {re.escape(version)}(?:-(\d+))?-g([0-9a-f]{{4,}})", said)
    if m and m.group(1) == since and head.startswith(m.group(2)):
        return None
    return (f"--version says {said!r}, where the tree is {since or 'some'} commits past"
            f" the one that set {version}, at {head[:12]}")


def usages(text):
    """{program: usage} of each table row that shows a program's usage."""
    shown = {}
    for line in text.split("\n"):
        m = re.match(r"\| `[^`]+` \| `([^`]+)`", line)
        if m:
            usage = m.group(1).replace("\\|", "|")
            shown[usage.split()[0]] = usage
    return shown


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    binary, readme, cases_path, version, bench = sys.argv[1:6]
    binary, readme, cases_path = map(os.path.abspath, (binary, readme, cases_path))
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    cases = parse(cases_path)
    top = os.path.dirname(readme)
    wrong = []
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        os.symlink(binary, os.path.join(tmp, "adjlist"))
        env = dict(os.environ, PATH=tmp + os.pathsep + os.environ.get("PATH", ""))
        for command, want in examples(text):
            checked += 1
            run = re.sub(r"(?<![\w/])build/adjlist\b", "adjlist", command)
            got = subprocess.run(["sh", "-c", run], cwd=top, env=env, capture_output=True,
                                 timeout=60)
            if got.stdout.decode(errors="replace") != want or got.stderr:
                wrong.append(f"example {command!r}: expected {want!r}, got"
                             f" {got.stdout!r} and on stderr {got.stderr!r}")
    for message in messages(text):
        checked += 1
        if not any(case.get("err") == message
                   or ("err~" in case and re.fullmatch(case["err~"], message))
                   for case in cases):
            wrong.append(f"message {message!r} is no case of {sys.argv[3]}")

    helped = subprocess.run([binary, "--help"], capture_output=True, text=True).stdout
    for option in first_arguments(text):
        checked += 1
        run = re.compile(rf"(?<![\w/-])(?:build/)?adjlist {re.escape(option)} [^\s<>|&;]")
        if not any(run.search(command) for command, _ in examples(text)):
            wrong.append(f"no example runs adjlist {option} with an argument after it")
        if not re.search(rf"^ +{re.escape(option)} ", helped, re.M):
            wrong.append(f"--help does not list {option}")

    checked += 1
    said = subprocess.run([binary, "--version"], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL).stdout.split("\n")[0]
    fault = version_fault(said, version, top)
    if fault:
        wrong.append(fault)

    with open(bench, encoding="utf-8") as f:
        shown = usages(f.read())
    for program in sys.argv[6:]:
        checked += 1
        name = os.path.basename(program)
        run = subprocess.run([program], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL)
        usage = run.stderr.removeprefix("usage: ").rstrip("\n")
        if run.returncode == 0 or not run.stderr.startswith("usage: "):
            wrong.append(f"{name} without arguments: status {run.returncode}, {run.stderr!r}")
        elif shown.get(name) != usage:
            wrong.append(f"{bench} shows {name}'s usage as {shown.get(name)!r}, it prints"
                         f" {usage!r}")
    report(wrong, checked)


def report(wrong, checked):
    """Prints each failure of the checked ones and a count, and exits 1 if any failed."""
    for w in wrong:
        print("FAIL " + w)
    print(f"{checked - len(wrong)} passed, {len(wrong)} failed")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
