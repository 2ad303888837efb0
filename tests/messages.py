#!/usr/bin/env python3
"""The messages that the README, the manual page and the models show are
the program's own.

usage: messages.py TABLE README MANPAGE SEEDS

TABLE is the program that prints the program's table of messages and of
the numbers of the input (tests/messages.cpp).  Every message shown must be
one row of the table, its fields filled in; where it names a number, the
name must be one of the table's, and the limits it shows that number's.

- README: every `adjlist: ...` in a line of a table (a line that starts
  with "|"), and every row shown at least once.
- MANPAGE: every item of the DIAGNOSTICS list that starts with adjlist:,
  as mdoc renders it, with each Ar argument shown as <argument>, which
  stands for any field; every row shown exactly once.
- The models: tests/differential.py's and the fuzz target's (the fuzz target
  takes its wordings from the program's table; this checks the other).
  For each message that refuses the input (one whose wording names the
  number that was due), the differential model refuses an input of its own
  here with it.
- SEEDS: for each message that refuses the input, a seed of the fuzz target
  that the differential model refuses with it.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import differential  # noqa: E402
from readme import messages as readme_messages, report  # noqa: E402

# For each message that refuses the input, by the name of its row: an input
# that the models must refuse with it.
REFUSED = {
    "end-of-input": b"3 1\n1",
    "not-a-number": b"three",
    "out-of-32-bit": b"3 99999999999",
    "above-limit": b"1024 0",
    "outside": b"3 2\n1 2\n-1 3",
}

# A field: any text in which a quote is escaped, as found text is shown.
FIELD = r'(?:[^"\\]|\\.)*?'
PLACEHOLDER = re.compile(r"<[^<>]+>")


def load(table):
    """The table's messages, {name: wording}, and numbers, [(name, lo, hi)]."""
    out = subprocess.run([table], capture_output=True, text=True, check=True).stdout
    rows, numbers = {}, []
    for line in out.splitlines():
        kind, *cols = line.split("\t")
        if kind == "message":
            rows[cols[0]] = cols[1]
        else:
            numbers.append((cols[0], int(cols[1]), int(cols[2])))
    return rows, numbers


def pattern(wording):
    """A regular expression of a wording, its fields as named groups."""
    parts = re.split(r"\{(\w+)\}", wording)
    return re.compile("adjlist: " + "".join(
        re.escape(p) if i % 2 == 0 else f"(?P<{p}>{FIELD})" for i, p in enumerate(parts)))


class Messages:
    def __init__(self, rows, numbers):
        self.rows = {name: pattern(w) for name, w in rows.items()}
        self.numbers = [(pattern(name).pattern.removeprefix("adjlist: "), lo, hi)
                        for name, lo, hi in numbers]

    def row_of(self, message):
        """The row of message, or a string that says why it has none."""
        found = [(name, m) for name, p in self.rows.items() if (m := p.fullmatch(message))]
        if len(found) != 1:
            return f"{'no row' if not found else 'rows ' + ', '.join(n for n, _ in found)}" \
                   " of the program's table of messages"
        name, m = found[0]
        fields = m.groupdict()
        what = fields.get("what")
        if what is None or PLACEHOLDER.fullmatch(what):
            return name
        kinds = [(lo, hi) for p, lo, hi in self.numbers if re.fullmatch(p, what)]
        if not kinds:
            return f"{what!r} names no number of the program's table"
        lo, hi = kinds[0]
        for key, limit in (("lo", lo), ("hi", hi)):
            if key in fields and not PLACEHOLDER.fullmatch(fields[key]) \
                    and fields[key] != str(limit):
                return f"the {key} of {what} is {limit}, not {fields[key]}"
        value = fields.get("value")
        if value is not None and re.fullmatch(r"-?\d+", value) and lo <= int(value) <= hi:
            return f"{value} is within the limits of {what}, {lo} to {hi}"
        return name


def render(line):
    """An mdoc line of Li, Ar and Ns macros as it reads, Ar X as <X>."""
    text, space, macro = "", "", None
    for quoted, word in re.findall(r'"((?:[^"]|"")*)"|(\S+)', line):
        token = quoted.replace('""', '"') if quoted else word
        if not quoted and word in ("Li", "Ar", "Ns"):
            if word == "Ns":
                space = ""
            macro = word
            continue
        if macro is None:
            raise ValueError(f"text before a macro: {line!r}")
        token = token.replace("\\(dq", '"').replace("\\e", "\\").replace("\\&", "") \
            .replace("\\-", "-")
        text += space + (f"<{token}>" if macro == "Ar" else token)
        space = " "
    return text


def manual_messages(text):
    """The messages of the DIAGNOSTICS list, rendered."""
    section = text.split("\n.Sh DIAGNOSTICS\n", 1)[-1].split("\n.Sh ", 1)[0]
    for line in section.split("\n"):
        if line.startswith(".It Li ") and line[len(".It Li "):].lstrip('"').startswith("adjlist:"):
            yield render(line[len(".It "):])


def refusal(data):
    """The line the differential model refuses data with, or why it is none."""
    status, out, err = differential.model(data)
    if status != 1 or out or not err.endswith(b"\n") or err.count(b"\n") != 1:
        return None
    return err[:-1].decode()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    table, readme, manual, seeds = sys.argv[1:]
    rows, numbers = load(table)
    known = Messages(rows, numbers)
    wrong = []
    checked = 0

    def check(where, message, shown):
        nonlocal checked
        checked += 1
        row = known.row_of(message)
        if row in rows:
            shown.append(row)
        else:
            wrong.append(f"{where}: {message!r}: {row}")

    for where, messages, once in (
            ("README", readme_messages(open(readme, encoding="utf-8").read()), False),
            ("manual page", manual_messages(open(manual, encoding="utf-8").read()), True)):
        shown = []
        for message in messages:
            check(where, message, shown)
        for name in rows:
            count = shown.count(name)
            if count == 0 or (once and count > 1):
                wrong.append(f"{where}: the message {name!r} ({rows[name]!r}) is shown"
                             f" {count} times")

    # The messages that refuse the input name the number that was due.
    refusals = [name for name, w in rows.items() if "{what}" in w]
    for name in refusals:
        if name not in REFUSED:
            wrong.append(f"the message {name!r} refuses the input, and has no input in"
                         " REFUSED for the models")
            continue
        got = refusal(REFUSED[name])
        shown = []
        if got is None:
            wrong.append(f"differential.py's model does not refuse {REFUSED[name]!r}")
        else:
            check("differential.py's model", got, shown)
            if shown and shown[0] != name:
                wrong.append(f"differential.py's model refuses {REFUSED[name]!r} with"
                             f" {shown[0]!r}, not {name!r}")

    seeded = {}
    for seed in sorted(os.listdir(seeds)):
        with open(os.path.join(seeds, seed), "rb") as f:
            got = refusal(f.read())
        if got is not None:
            row = known.row_of(got)
            seeded.setdefault(row, seed)
    for name in refusals:
        checked += 1
        if name not in seeded:
            wrong.append(f"no seed in {seeds} is refused with the message {name!r}")

    report(wrong, checked)


if __name__ == "__main__":
    main()
