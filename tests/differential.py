#!/usr/bin/env python3
"""Differential test: adjlist against a plain model, on random inputs.

usage: differential.py BINARY [--seed S] [--count N] [--small] [--run PREFIX]

Each input is made from its own seed, printed with any failure so that the
case can be replayed alone: differential.py BINARY --seed S --count 1.
Without --seed, half of the inputs are made from the same seeds every run
(1, 2, ...), so that what they catch is caught every time, and half from
seeds drawn from the clock, printed, so that each run tries new ones too.
--small leaves out the large inputs, for a build that reads a few bytes at
a time, where every input already spans many blocks.  --run runs the
binary through a command, such as an emulator: --run "qemu-s390x".

The model's messages are written here as the program words them;
tests/messages.py checks them against the program's table of messages.
"""

import argparse
import random
import re
import shlex
import subprocess
import sys
import tempfile
import time

WHITESPACE = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?[0-9]+")
TOKEN = re.compile(rb"[^ \t\n\v\f\r]*")
SPACES = re.compile(rb"[ \t\n\v\f\r]*")
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
NMAX = 1024
SHOW = 32


class Refused(Exception):
    pass


def shown(raw):
    text = ""
    for byte in raw[:SHOW]:
        ch = chr(byte)
        if ch in '"\\':
            text += "\\" + ch
        elif 0x20 <= byte < 0x7F:
            text += ch
        else:
            text += f"\\x{byte:02x}"
    return text + ("..." if len(raw) > SHOW else "")


def model(data):
    """What adjlist should do with data: (status, stdout, stderr)."""
    pos = 0

    def number(what, lo, hi):
        nonlocal pos
        pos = SPACES.match(data, pos).end()
        found = NUMBER.match(data, pos)
        value = int(found.group()) if found else None
        if found and lo <= value <= hi:
            pos = found.end()
            return value
        # Refused: only now is the line worth counting.
        if pos == len(data):
            line = 1 + data.count(b"\n", 0, max(len(data) - 1, 0))
            raise Refused(f"line {line}: expected {what}, found end of input")
        line = 1 + data.count(b"\n", 0, pos)
        if not found:
            token = TOKEN.match(data, pos).group()
            raise Refused(f'line {line}: expected {what}, found "{shown(token)}"')
        if not INT_MIN <= value <= INT_MAX:
            raise Refused(f'line {line}: expected {what}, found "{shown(found.group())}"'
                          " (out of the 32-bit range)")
        if lo == INT_MIN:
            raise Refused(f"line {line}: expected {what}, found {value} (above the limit of {hi})")
        raise Refused(f"line {line}: expected {what}, found {value} (outside {lo} to {hi})")

    lists = [[] for _ in range(NMAX)]
    try:
        n = number("the vertex count", INT_MIN, NMAX - 1)
        m = number("the edge count", INT_MIN, INT_MAX)
        for k in range(1, m + 1):
            x = number(f"the source of edge {k}", 0, NMAX - 1)
            y = number(f"the target of edge {k}", INT_MIN, INT_MAX)
            lists[x].append(y)
    except Refused as why:
        return 1, b"", f"adjlist: {why}\n".encode()
    out = "".join(f"{v}: " + "".join(f"{y} " for y in lists[v]) + "\n" for v in range(1, n + 1))
    return 0, out.encode(), b""


# ---- Random inputs ------------------------------------------------------------

EXTREMES = [INT_MIN, INT_MIN + 1, -1, 0, 1, 1023, 1024, INT_MAX - 1, INT_MAX]
BAD_TOKENS = [b"x", b"-", b"+", b"--1", b"+-1", b"0x1", b"1.5", b",", b"\0", b"\xef\xbb\xbf1",
              b"2147483648", b"-2147483649", b"99999999999999999999", b"\x1b[31m", b"\"\\",
              b"1" * 40, b"0" * 40 + b"7", b"a" * 40]


def spell(rng, value):
    """value in decimal, with the signs and leading zeros that formatted reading allows."""
    text = str(abs(value))
    if rng.random() < 0.1:
        text = "0" * rng.choice([1, 2, 5, 40]) + text
    if value < 0:
        text = "-" + text
    elif rng.random() < 0.1:
        text = "+" + text
    return text.encode()


def gap(rng):
    r = rng.random()
    if r < 0.6:
        return b" " if rng.random() < 0.5 else b"\n"
    if r < 0.95:
        return bytes(rng.choice(WHITESPACE) for _ in range(rng.randint(1, 4)))
    return b" " * rng.randint(1, 5000) + b"\r\n" * rng.randint(0, 3)


def generate(rng, big):
    # The big ones span more than one of the program's 256 KiB read blocks.
    size = rng.random()
    edges = rng.randint(0, 8) if size < 0.4 else rng.randint(0, 300) if size < 0.97 or not big \
        else rng.randint(10_000, 60_000)
    n = rng.choice([rng.randint(1, 10), rng.randint(1, 1023), 1023, 0, rng.randint(-5, -1)])
    top = max(n, 1)

    def source():
        r = rng.random()
        return rng.randint(1, top) if r < 0.8 else rng.choice([0, 1023, rng.randint(0, 1023)])

    def target():
        r = rng.random()
        if r < 0.6:
            return rng.randint(1, top)
        if r < 0.75:
            # 1 to 10 digits alike, so that numbers of every length fall at
            # every place of the program's 64-byte windows
            digits = rng.randint(1, 10)
            value = rng.randint(10 ** (digits - 1) if digits > 1 else 0, min(10**digits - 1, INT_MAX))
            return -value if rng.random() < 0.3 else value
        return rng.choice(EXTREMES) if r < 0.87 else rng.randint(INT_MIN, INT_MAX)

    declared = edges
    r = rng.random()
    if r < 0.05:
        declared = rng.randint(INT_MIN, 0)
    elif r < 0.1:
        declared = edges + rng.randint(1, 3)  # ends too soon
    elif r < 0.12:
        declared = INT_MAX
    numbers = [n, declared] + [v for _ in range(edges) for v in (source(), target())]
    tokens = [spell(rng, v) for v in numbers]

    r = rng.random()
    if r < 0.15 and tokens:
        tokens[rng.randrange(len(tokens))] = rng.choice(BAD_TOKENS)
    elif r < 0.2:
        tokens[0] = spell(rng, rng.choice([1024, 5000, INT_MAX]))
    elif r < 0.25 and len(tokens) > 2:
        spot = rng.randrange(2, len(tokens), 2)  # a source
        tokens[spot] = spell(rng, rng.choice([-1, 1024, INT_MIN, INT_MAX]))
    elif r < 0.3 and tokens:
        spot = rng.randrange(len(tokens))
        tokens[spot] += rng.choice(BAD_TOKENS)  # glued to a number

    data = (gap(rng) if rng.random() < 0.3 else b"") + b"".join(t + gap(rng) for t in tokens)
    r = rng.random()
    if r < 0.1:
        data = data[: rng.randrange(len(data) + 1)]
    elif r < 0.2:
        data += rng.choice(BAD_TOKENS) + b" trailing text\n"
    elif r < 0.3:
        data = data.rstrip(WHITESPACE)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--seed", type=int)
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--small", action="store_true", help="no inputs over 300 edges")
    parser.add_argument("--run", default="", metavar="PREFIX",
                        help="a command to run the binary with, such as an emulator")
    args = parser.parse_args()
    command = shlex.split(args.run) + [args.binary]
    if args.seed is None:
        fixed, drawn = args.count // 2, int(time.time())
        seeds = list(range(1, fixed + 1)) + list(range(drawn, drawn + args.count - fixed))
        print(f"seeds 1 to {fixed}, and {drawn} on, {args.count} cases")
    else:
        seeds = range(args.seed, args.seed + args.count)
        print(f"seed {args.seed}, {args.count} cases")
    passed = failed = 0
    for seed in seeds:
        data = generate(random.Random(seed), not args.small)
        want = model(data)
        if seed % 2:
            proc = subprocess.run(command, input=data, capture_output=True, timeout=60)
        else:
            # From a file, the program reads whole blocks, so its block
            # edges fall at fixed places in the large inputs.
            with tempfile.TemporaryFile() as f:
                f.write(data)
                f.seek(0)
                proc = subprocess.run(command, stdin=f, capture_output=True, timeout=60)
        got = (proc.returncode, proc.stdout, proc.stderr)
        if got == want:
            passed += 1
            continue
        failed += 1
        print(f"FAIL seed {seed} (replay: {sys.argv[0]} {args.binary} --seed {seed} --count 1"
              f"{' --small' if args.small else ''}"
              f"{' --run ' + shlex.quote(args.run) if args.run else ''})")
        print(f"     input  {data[:200]!r}{' ...' if len(data) > 200 else ''}")
        for name, w, g in zip(("status", "stdout", "stderr"), want, got):
            if w != g:
                print(f"     {name}: expected {str(w)[:300]}\n     {' ' * len(name)}  got      {str(g)[:300]}")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
