#!/usr/bin/env python3
"""Runs the table of cases in a cases file against the adjlist binary.

usage: run_cases.py BINARY CASES [--sanitized] [--run PREFIX] [--case NAME ...] [--trace]

--run runs the binary through a command, such as an emulator:
--run "qemu-s390x".  Cases that set a resource limit are skipped then, as
the limit would bind that command too, and vmpeak is not checked, as the
address space is the command's.  --case runs only the case of that name
(give it again for more).  --trace runs only the cases that say what the
storage took, against a build that adds it to standard error as a last
line "took: ..." (ADJLIST_TRACE).

A case is a block of "key: value" lines that starts with "case: NAME".
Values are trimmed; write edge spaces and control bytes as escapes:
\\n \\t \\r \\v \\f \\0 \\xHH \\\\.  Lines starting with '#' are comments.

  args:    command-line arguments, separated by spaces (escapes apply to
           each: \x20 for a space within one)
  in:      bytes for standard input; several in: lines are joined
  in*N:    the same, the text repeated N times
  out:     expected standard output; several out: lines are joined
  out*N:   the same, the text repeated N times
  err:     the one line expected on standard error (without its line end)
  err~:    a regular expression that line must match in full (no escapes)
  err%:    M R: the last number of that line, modulo M, is R
  status:  expected exit status, or SIGPIPE (default: 1 with err, else 0)
  stdin:   file | closed | directory | nonblocking  (default: a pipe that
           carries in:; nonblocking: the same pipe in O_NONBLOCK mode, fed
           slowly)
  stdout:  full | closed | broken-pipe | file | nonblocking  (default: a
           pipe; nonblocking: in O_NONBLOCK mode, read slowly; file: out:
           is what the file holds afterwards)
  stderr:  full | closed | broken-pipe | nonblocking  (default: a pipe;
           nonblocking: in O_NONBLOCK mode and already full when the
           program starts, then drained after a pause)
  limit:   address-space limit in MiB (skipped with --sanitized)
  fsize:   file-size limit in bytes
  vmpeak:  the most address space in MiB that the program may have taken,
           read while its input is held open after the last byte (not
           checked with --sanitized, whose shadow memory is larger)
  maxrss:  the most resident memory in MiB that the process may take,
           read as vmpeak is where the input is a pipe, which the case
           must leave the program waiting on (input that ends too soon);
           under --run, less what the command takes for itself
  took:    under --trace, what the storage must have done, as words
           KEY=VALUE separated by spaces, each of which the build's last
           line must hold (first=dense, packed=1, moves=2, ...)

Without err or err~, standard error must be empty.
"""

import argparse
import array
import fcntl
import os
import re
import resource
import shlex
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

# The keys that set a resource limit on the process that is started.
RLIMIT_KEYS = {"limit", "fsize"}
# The command that runs the binary (--run), empty to run it directly.
PREFIX = []
# Whether the binary writes what its storage took as a last line on standard
# error (--trace).
TRACE = []
ESCAPES = {"n": b"\n", "t": b"\t", "r": b"\r", "v": b"\v", "f": b"\f", "0": b"\0", "\\": b"\\"}


def unescape(text, where):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
        elif text[i + 1 : i + 2] == "x":
            out.append(int(text[i + 2 : i + 4], 16))
            i += 4
        elif text[i + 1 : i + 2] in ESCAPES:
            out += ESCAPES[text[i + 1]]
            i += 2
        else:
            sys.exit(f"{where}: bad escape in {text!r}")
    return bytes(out)


def parse(path):
    cases = []
    named = {}  # the line of each case's name, so that --case finds one case
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            key, sep, value = line.partition(":")
            if not sep:
                sys.exit(f"{where}: expected 'key: value'")
            key, value = key.strip(), value.strip()
            if key == "case":
                if value in named:
                    sys.exit(f"{path}: lines {named[value]} and {number}: two cases named {value!r}")
                named[value] = number
                cases.append({"name": value, "where": where, "in": b"", "out": b""})
                continue
            if not cases:
                sys.exit(f"{where}: '{key}' before the first case")
            case = cases[-1]
            repeat = re.fullmatch(r"(in|out)\*(\d+)", key)
            if key in ("in", "out"):
                case[key] += unescape(value, where)
            elif repeat:
                case[repeat.group(1)] += unescape(value, where) * int(repeat.group(2))
            elif key == "err":
                case[key] = unescape(value, where).decode("utf-8", "replace")
            elif key == "args":
                case[key] = [unescape(a, where) for a in value.split()]
            elif key in ("err~", "err%", "status", "stdin", "stdout", "stderr", "limit", "fsize",
                         "vmpeak", "maxrss", "took"):
                case[key] = value
            else:
                sys.exit(f"{where}: unknown key '{key}'")
    return cases


def feed(fd, data, slow, before_close=None):
    """Writes data to the pipe fd and closes it; slowly, in pieces with
    pauses, so that a reader on a non-blocking end finds it empty.
    before_close(fd) runs once all of data is written."""
    pieces = [data[i:i + 4096] for i in range(0, len(data), 4096)] if slow else [data]
    try:
        for piece in pieces:
            if slow:
                time.sleep(0.02)
            while piece:
                piece = piece[os.write(fd, piece):]
        if before_close:
            before_close(fd)
    except BrokenPipeError:
        pass  # it may stop reading before the end: that is allowed
    finally:
        os.close(fd)


def fill(fd):
    """Fills the pipe whose write end is fd, which must be non-blocking;
    returns how many bytes it took."""
    size = 0
    try:
        while True:
            size += os.write(fd, b"\0" * 65536)
    except BlockingIOError:
        return size


def read_peaks(pid, fd):
    """The peak address space and the peak resident memory of pid in MiB,
    once it has read everything from the pipe fd and waits for more."""
    unread = array.array("i", [0])
    while True:
        fcntl.ioctl(fd, termios.FIONREAD, unread)
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rpartition(")")[2].split()[0]
        if unread[0] == 0 and state == "S":
            break
        time.sleep(0.01)
    peaks = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmPeak", "VmHWM"):
                peaks[key] = int(value.split()[0]) // 1024
    return peaks.get("VmPeak"), peaks.get("VmHWM")


def drain(fd, slow):
    """Reads the pipe fd to its end; slowly, so that a writer on a
    non-blocking end finds it full."""
    out = bytearray()
    if slow:
        time.sleep(0.2)
    while chunk := os.read(fd, 4096):
        out += chunk
        if slow:
            time.sleep(0.001)
    os.close(fd)
    return bytes(out)


def run(binary, case):
    """Runs one case; returns (status, stdout, stderr, seen), seen holding
    the memory it took: vmpeak (where the case asks) and maxrss."""
    limit, fsize = case.get("limit"), case.get("fsize")
    inmode, outmode = case.get("stdin", "pipe"), case.get("stdout", "pipe")
    errmode = case.get("stderr", "pipe")
    seen = {}

    def preexec():
        if limit:
            size = int(limit) << 20
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
        if fsize:
            resource.setrlimit(resource.RLIMIT_FSIZE, (int(fsize), int(fsize)))
        if outmode == "closed":
            os.close(1)
        if inmode == "closed":
            os.close(0)
        if errmode == "closed":
            os.close(2)

    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryFile() as err, \
            tempfile.TemporaryFile() as outfile:
        writer = reader = None  # this side's ends of the pipes
        if inmode == "directory":
            stdin = os.open(tmp, os.O_RDONLY)
        elif inmode == "file":
            # A file is read in whole blocks, so a case can place a
            # number exactly on the program's block edge.
            with open(os.path.join(tmp, "in"), "wb") as f:
                f.write(case["in"])
            stdin = os.open(os.path.join(tmp, "in"), os.O_RDONLY)
        elif inmode == "closed":
            stdin = subprocess.DEVNULL
        else:
            stdin, writer = os.pipe()
            os.set_blocking(stdin, inmode != "nonblocking")
        if outmode == "full":
            stdout = os.open("/dev/full", os.O_WRONLY)
        elif outmode == "closed":
            stdout = subprocess.DEVNULL
        elif outmode == "file":
            stdout = outfile
        elif outmode == "broken-pipe":
            unread, stdout = os.pipe()
            os.close(unread)
        else:
            reader, stdout = os.pipe()
            os.set_blocking(stdout, outmode != "nonblocking")
        errpipe = filler = None  # this side's end of a non-blocking stderr, and its filling
        if errmode == "full":
            stderr = os.open("/dev/full", os.O_WRONLY)
        elif errmode == "broken-pipe":
            unread, stderr = os.pipe()
            os.close(unread)
        elif errmode == "nonblocking":
            errpipe, stderr = os.pipe()
            os.set_blocking(stderr, False)
            filler = fill(stderr)
        else:
            stderr = err
        proc = subprocess.Popen([*PREFIX, binary, *case.get("args", [])], stdin=stdin,
                                stdout=stdout, stderr=stderr, preexec_fn=preexec)
        for fd in (stdin, stdout, stderr):
            if isinstance(fd, int) and fd >= 0:
                os.close(fd)
        watchdog = threading.Timer(120, proc.kill)
        watchdog.start()
        feeder = errs = None
        if writer is not None:
            hold = None
            if "vmpeak" in case or "maxrss" in case:
                def hold(fd):
                    seen["vmpeak"], seen["hwm"] = read_peaks(proc.pid, fd)
            feeder = threading.Thread(target=feed,
                                      args=(writer, case["in"], inmode == "nonblocking", hold))
            feeder.start()
        if errpipe is not None:
            errs = []
            # A message that is lost while the pipe is full never arrives.
            errs_thread = threading.Thread(target=lambda: errs.append(drain(errpipe, True)))
            errs_thread.start()
        out = drain(reader, outmode == "nonblocking") if reader is not None else b""
        _, wstatus, usage = os.wait4(proc.pid, 0)
        proc.returncode = status = os.waitstatus_to_exitcode(wstatus)
        # wait4's figure carries the peak of this interpreter, which forked
        # the process, where the input is not held to read the process's own.
        seen["maxrss"] = seen.pop("hwm", usage.ru_maxrss // 1024)
        watchdog.cancel()
        if feeder:
            feeder.join()
        if outmode == "file":
            outfile.seek(0)
            out = outfile.read()
        if errs is not None:
            errs_thread.join()
            err.write(errs[0][filler:])
        err.seek(0)
        text = err.read()
        if TRACE:
            # The trace build's last line, which is not the program's own.
            text, _, took = text.rpartition(b"took: ")
            seen["took"] = took.decode("utf-8", "replace").strip()
        return status, out, text, seen


def short(data, most=300):
    """The repr of data, cut in the middle when it is long."""
    text = repr(data)
    if len(text) <= most:
        return text
    return f"{text[:most // 2]} ... ({len(data)} bytes) ... {text[-most // 2:]}"


def first_difference(want, got):
    """Where got first differs from want, with a little of each from there."""
    at = next((i for i, (w, g) in enumerate(zip(want, got)) if w != g), min(len(want), len(got)))
    line = want.count(b"\n", 0, at) + 1
    return (f"first difference at byte {at} (line {line}): expected {want[at:at + 40]!r},"
            f" got {got[at:at + 40]!r}")


def emulator_footprint(binary):
    """Under --run, the resident memory in MiB that the command takes for
    itself, the emulator's books on the program's first reservation
    included: with the program waiting on the first edge of the largest
    count, which ends too soon; else 0."""
    if not PREFIX:
        return 0
    case = {"name": "footprint", "in": b"1 2147483647\n1", "out": b"", "maxrss": "0"}
    return run(binary, case)[3]["maxrss"]


def check(binary, case, footprint=0):
    """Returns a list of complaints, empty when the case passes; footprint
    is taken off the resident memory seen."""
    status, out, err, seen = run(binary, case)
    if "maxrss" in seen:
        seen["maxrss"] -= footprint
    wrong = []
    for key in ("vmpeak", "maxrss"):
        if key in case and (seen.get(key) is None or seen[key] > int(case[key])):
            wrong.append(f"{key}: expected at most {case[key]} MiB, got {seen.get(key)} MiB")
    if "took" in case:
        got = set(seen.get("took", "").split())
        for word in case["took"].split():
            if word not in got:
                wrong.append(f"took: expected {word}, got {seen.get('took')!r}")
    want_err = "err" in case or "err~" in case
    want_status = case.get("status", "1" if want_err else "0")
    if want_status == "SIGPIPE":
        want_status = str(-signal.SIGPIPE)
    if str(status) != want_status:
        wrong.append(f"status: expected {want_status}, got {status}")
    if out != case["out"]:
        wrong.append(f"stdout: expected {short(case['out'])}\n        got      {short(out)}")
        wrong.append(first_difference(case["out"], out))
    text = err.decode("utf-8", "replace")
    if want_err:
        lines = text.split("\n")
        line = lines[0]
        if len(lines) != 2 or lines[1] != "":
            wrong.append(f"stderr: expected one line, got {text!r}")
        elif "err" in case and line != case["err"]:
            wrong.append(f"stderr: expected {case['err']!r}\n        got      {line!r}")
        elif "err~" in case and not re.fullmatch(case["err~"], line):
            wrong.append(f"stderr: expected to match {case['err~']!r}\n        got {line!r}")
        if "err%" in case:
            mod, rest = (int(v) for v in case["err%"].split())
            numbers = re.findall(r"\d+", line)
            if not numbers or int(numbers[-1]) % mod != rest:
                wrong.append(f"stderr: expected a last number of {rest} modulo {mod}, got {line!r}")
    elif text:
        wrong.append(f"stderr: expected nothing, got {text!r}")
    return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("path")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--run", type=shlex.split, default=[], metavar="PREFIX")
    parser.add_argument("--case", action="append", default=[], metavar="NAME")
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()
    TRACE[:] = [True] if args.trace else []
    binary, path, sanitized = args.binary, args.path, args.sanitized
    PREFIX[:] = args.run
    footprint = emulator_footprint(binary)
    passed = failed = skipped = 0
    cases = parse(path)
    if args.case:
        unknown = set(args.case) - {case["name"] for case in cases}
        if unknown:
            sys.exit(f"{path}: no case named {', '.join(map(repr, sorted(unknown)))}")
        cases = [case for case in cases if case["name"] in args.case]
    if args.trace:
        cases = [case for case in cases if "took" in case]
    for case in cases:
        if not args.trace:
            case.pop("took", None)
        if sanitized or PREFIX:
            case.pop("vmpeak", None)
        if sanitized and "limit" in case:
            skipped += 1  # the sanitizers reserve more address space than any limit
            continue
        if PREFIX and RLIMIT_KEYS & case.keys():
            skipped += 1
            continue
        wrong = check(binary, case, footprint)
        if wrong:
            failed += 1
            print(f"FAIL {case['where']}: {case['name']}")
            for w in wrong:
                print("     " + w)
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
