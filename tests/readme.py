#!/usr/bin/env python3
"""What the README shows holds for the program.

usage: readme.py BINARY README CASES

- Every example, a line "    $ COMMAND" and the lines under it, prints just
  those lines when COMMAND is run from the top of the source tree, with
  BINARY as adjlist (and build/adjlist).
- Every message in a table (a `adjlist: ...` in a line that starts with
  "|") is a case of CASES: the err: of one, or matched by the err~: of one.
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


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, readme, cases_path = map(os.path.abspath, sys.argv[1:])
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
    report(wrong, checked)


def report(wrong, checked):
    """Prints each failure of the checked ones and a count, and exits 1 if any failed."""
    for w in wrong:
        print("FAIL " + w)
    print(f"{checked - len(wrong)} passed, {len(wrong)} failed")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
