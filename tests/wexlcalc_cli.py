#!/usr/bin/env python3
"""Runs the wexlcalc command on a table of invocations and checks output and exit status; then
as a co-process and at a terminal, where each answer must come before the next line is
written, and on random expressions, where each error must name the token it stopped at.

Usage: wexlcalc_cli.py WEXLCALC VERSION
"""
import fcntl
import os
import pty
import random
import resource
import select
import subprocess
import sys
import tempfile
import termios
import threading
import time

# No answer may take this long; a wexlcalc that waits for the end of its input fails, never
# hangs the test.
ANSWER_SECONDS = 10

DIVIDE_BY_ZERO = "ZUtlCalc::Divide: Divide by zero."
BAD_DIGIT = "ZNumericString::FromString: Decimal digit between 0 and 9 is expected."
NO_OPERANDS = "ZUtlCalc::AddToStack: Operator not expected. No operands exist."
LOST_DIGITS = "Significant digits are lost while scaling"
NUL_LINE = "wexlcalc: the line holds a NUL byte"
UNARY = "ZUtlCalc::AddToStack: Unary operation not allowed."
TOO_LARGE = "ZNumericString::FromString: Number is too large to be represented."
LONG_LINE = "1" + " 1 +" * 30000  # longer than the reader's first block

# (arguments, standard input or None, expected stdout, expected stderr or a part of it, status)
CASES = [
    # One expression from the arguments: the currency result, or the error on stderr.
    (["0.1", "0.2", "+"], None, "0.3\n", "", 0),
    (["1", "3", "/", "3", "*"], None, "1\n", "", 0),
    (["--diag", "1", "3", "/", "3", "*"], None, "0.9999999999\n", "", 0),
    (["-5", "3", "+"], None, "-2\n", "", 0),
    (["-.5", "--diag"], None, "-0.5\n", "", 0),
    (["5", "-"], None, "-5\n", "", 0),
    ([""], None, "0\n", "", 0),
    (["1", "2", "3", "4", "5", "6", "7", "8", "+", "+", "+", "+", "+", "+", "+"], None, "36\n",
     "", 0),
    (["1", "2"], None, "2\n", "", 0),
    (["1.23455"], None, "1.2346\n", "", 0),
    (["--diag", "1.23455"], None, "1.23455\n", "", 0),
    (["--", "--diag"], None, "", 'wexlcalc: token 1 "--diag": ' + BAD_DIGIT + "\n", 1),
    (["--", "-5", "-"], None, "5\n", "", 0),
    (["1", "0", "/"], None, "", 'wexlcalc: token 3 "/": ' + DIVIDE_BY_ZERO + "\n", 1),
    (["+"], None, "", 'wexlcalc: token 1 "+": ' + NO_OPERANDS + "\n", 1),
    # Writing the result as currency is the step after the last token.
    (["1000000000000000"], None, "",
     "wexlcalc: result: ZNumericString::RightShift: " + LOST_DIGITS + "\n", 1),
    # The token an error stopped at, in every slot of the engine's calls of seven; the rest of
    # the tokens is never read.
    (["2", "3", "^"], None, "", 'wexlcalc: token 3 "^": ' + BAD_DIGIT + "\n", 1),
    (["1", "2", "3", "4", "5", "6", "7", "0", "/", "x"], None, "",
     'wexlcalc: token 9 "/": ' + DIVIDE_BY_ZERO + "\n", 1),
    (["1", "2", "3", "4", "5", "6", "x", "8"], None, "",
     'wexlcalc: token 7 "x": ' + BAD_DIGIT + "\n", 1),
    (["1", "2", "3", "4", "5", "6", "7", "8", "x"], None, "",
     'wexlcalc: token 9 "x": ' + BAD_DIGIT + "\n", 1),
    (["1", "*"], None, "", 'wexlcalc: token 2 "*": ' + UNARY + "\n", 1),
    # The token's text stays on one line and is cut after 40 bytes, at a character's start.
    (['1\n"\\\x7f'], None, "", 'wexlcalc: token 1 "1\\x0a\\"\\\\\\x7f": ' + BAD_DIGIT + "\n",
     1),
    (["9" * 50], None, "", 'wexlcalc: token 1 "' + "9" * 40 + '"...: ' + TOO_LARGE + "\n", 1),
    (["1" * 39 + "\u00e9\u00e9"], None, "",
     'wexlcalc: token 1 "' + "1" * 39 + '\u00e9"...: ' + BAD_DIGIT + "\n", 1),
    # Bytes outside UTF-8 characters, and C1 controls, are escaped like control bytes.
    ([os.fsdecode(b"1\xff\xc3\xa9\xc3\xc2\x9b\xe2\x82")], None, "",
     'wexlcalc: token 1 "1\\xff\u00e9\\xc3\\xc2\\x9b\\xe2\\x82": ' + BAD_DIGIT + "\n", 1),
    # Overlong forms, surrogates and code points above U+10FFFF are no UTF-8 either.
    ([os.fsdecode(b"\xe0\x9f\xbf\xed\xa0\x80\xf0\x8f\xbf\xbf\xf4\x90\x80\x80\xf4\x8f\xbf\xbf")],
     None, "", 'wexlcalc: token 1 "\\xe0\\x9f\\xbf\\xed\\xa0\\x80\\xf0\\x8f\\xbf\\xbf'
     '\\xf4\\x90\\x80\\x80\U0010ffff": ' + BAD_DIGIT + "\n", 1),
    (["--diag", "1000000000000000"], None, "1000000000000000.0\n", "", 0),
    (["--scale", "2", "--diag", "1", "3", "/"], None, "0.33\n", "", 0),
    (["--scale=0", "--diag", "7", "2", "/"], None, "3.\n", "", 0),
    (["--precision", "20", "--diag", "12345678901", "1", "+"], None, "",
     'wexlcalc: token 1 "12345678901": ZNumericString::LeftShift: ' + LOST_DIGITS + "\n", 1),
    (["--precision=20", "--diag", "1234567890", "1", "+"], None, "1234567891.0\n", "", 0),
    # Wrong usage.
    (["-x"], None, "", "unknown option '-x'", 2),
    (["--diag=1", "1"], None, "", "unknown option", 2),
    (["--precision"], None, "", "missing value", 2),
    (["--precision", "43", "1"], None, "", "invalid --precision '43': 1 to 42", 2),
    (["--precision", "1x", "1"], None, "", "invalid --precision '1x'", 2),
    (["--precision", " 5", "1"], None, "", "invalid --precision ' 5'", 2),
    (["--precision=", "1"], None, "", "invalid --precision ''", 2),
    # A precision of 0 leaves no room for any number but 0; the scale must leave the units
    # position, or numbers of 1 or more do not fit and texts lose their point.
    (["--precision", "0", "0"], None, "", "invalid --precision '0'", 2),
    (["--scale", "99999999999", "1"], None, "", "invalid --scale '99999999999'", 2),
    (["--scale", "-1", "10"], None, "", "invalid --scale '-1': 0 to 41 at precision 42", 2),
    (["--scale", "42", "1"], None, "", "invalid --scale '42': 0 to 41 at precision 42", 2),
    (["--scale=4", "--precision=4", "1"], None, "", "invalid --scale '4': 0 to 3 at precision 4",
     2),
    (["--precision", "10"], "1\n", "", "invalid --scale '10' (the default): 0 to 9", 2),
    (["--scale", "x"], None, "", "invalid --scale 'x'", 2),
    (["--scale"], None, "", "missing value of '--scale'", 2),
    (["--bail=1"], None, "", "unknown option '--bail=1'", 2),
    (["-hV"], None, "", "unknown option '-hV'", 2),
    # What the user typed is escaped in the message as a token is.
    (["--\x1b[2J\\"], None, "", "unknown option '--\\x1b[2J\\\\'", 2),
    (["--scale", "1\n2"], None, "", "invalid --scale '1\\x0a2'", 2),
    (["--scale", "41", "--diag", "0.5"], None, "0.5\n", "", 0),
    (["--precision", "1", "--scale", "0", "--diag", "9"], None, "9.\n", "", 0),
    (["--precision", "5", "--scale", "4", "--diag", "9.99994"], None, "9.9999\n", "", 0),
    (["--scale", "5", "--scale", "2", "--diag", "1", "3", "/"], None, "0.33\n", "", 0),
    (["--help"], None, "Usage: wexlcalc", "", 0),
    (["-h"], None, "Usage: wexlcalc", "", 0),
    (["--bail", "1", "2", "+"], None, "3\n", "", 0),
    # Standard input: one line out per line in, the engine cleared in between.
    ([], "7 2 /\n1 0 /\n\n  5\t-  \r\n1 2\n+\n-x\n", "3.5\nerror: line 2, token 3 \"/\": " +
     DIVIDE_BY_ZERO + "\n0\n-5\n2\nerror: line 6, token 1 \"+\": " + NO_OPERANDS +
     "\nerror: line 7, token 1 \"-x\": " + BAD_DIGIT + "\n", "", 0),
    ([], "1000000000000000\n 1\t2\t^ \n", "error: line 1, result: ZNumericString::RightShift: " +
     LOST_DIGITS + "\nerror: line 2, token 3 \"^\": " + BAD_DIGIT + "\n", "", 0),
    (["--diag", "-"], "0.1 0.2 +\n-0 -0 +\n1 3 /", "0.3\n-0.0\n0.3333333333\n", "", 0),
    (["--diag"], "", "", "", 0),
    (["--diag"], "\n\n", "0\n0\n", "", 0),
    (["--diag"], LONG_LINE + "\n" + LONG_LINE, "30001.0\n30001.0\n", "", 0),
    (["--diag", "--", "-"], "2 3 *\n", "6.0\n", "", 0),
    # A NUL byte makes its line an error line, never a shorter expression; the run goes on
    # and still ends with 0.
    ([], "1 2 +\0 5 *\n\0\n7\r\n8\0", "error: line 1: " + NUL_LINE + "\nerror: line 2: " +
     NUL_LINE + "\n7\nerror: line 4: " + NUL_LINE + "\n", "", 0),
    # --bail: the first failing line gets its answer, and the run stops there with 1.
    (["--bail"], "1 2 +\n+\n3\n", "3\nerror: line 2, token 1 \"+\": " + NO_OPERANDS + "\n", "",
     1),
    (["--bail", "--diag"], "1\n2\0\n3\n", "1.0\nerror: line 2: " + NUL_LINE + "\n", "", 1),
    (["--bail"], "1 2 +\n3", "3\n3\n", "", 0),
]


class Peer:
    """wexlcalc on two pipes, or with a terminal as its input and output."""

    def __init__(self, program, args, terminal=False, nonblocking=False):
        if nonblocking:
            # Standard input handed over non-blocking: a read finds nothing and must wait.
            read_end, self.write_fd = os.pipe()
            fcntl.fcntl(read_end, fcntl.F_SETFL, os.O_NONBLOCK)
            self.proc = subprocess.Popen([program] + args, stdin=read_end,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            os.close(read_end)
            self.read_fd = self.proc.stdout.fileno()
        elif terminal:
            master, slave = pty.openpty()
            attrs = termios.tcgetattr(slave)
            attrs[3] &= ~termios.ECHO  # only the answers come back
            termios.tcsetattr(slave, termios.TCSANOW, attrs)
            self.proc = subprocess.Popen([program] + args, stdin=slave, stdout=slave,
                                         stderr=subprocess.DEVNULL, close_fds=True)
            os.close(slave)
            self.write_fd = self.read_fd = master
        else:
            self.proc = subprocess.Popen([program] + args, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.write_fd = self.proc.stdin.fileno()
            self.read_fd = self.proc.stdout.fileno()
        self.pending = b""

    def send(self, data):
        try:
            os.write(self.write_fd, data)
        except OSError:  # it has gone; the answers say so
            pass

    def answer(self):
        """The next line of output, or None when none comes in time."""
        deadline = time.monotonic() + ANSWER_SECONDS
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.read_fd], [], [], left)[0]:
                return None
            try:
                chunk = os.read(self.read_fd, 4096)
            except OSError:  # a terminal whose program has gone
                chunk = b""
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.rstrip(b"\r").decode()

    def finish(self, eof):
        """Ends the input (eof written, or the pipe closed) and returns the exit status."""
        if eof is None and self.proc.stdin is None:
            os.close(self.write_fd)
        elif eof is None:
            self.proc.stdin.close()
        else:
            self.send(eof)
        try:
            status = self.proc.wait(ANSWER_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            status = self.proc.wait()
        if self.read_fd == self.write_fd:
            os.close(self.read_fd)
        else:
            self.proc.stdout.close()
        return status


# (what is written, the answer expected before anything more is written); a line may come in
# pieces, and a line that fails is answered like any other.
DIALOGUE = [
    (b"0.1 0.2 +\n", "0.3"),
    (b"1 0 /\n", 'error: line 2, token 3 "/": ' + DIVIDE_BY_ZERO),
    (b"1 2 3 4 5 6 7 8 + + + + + + +\r\n", "36"),
    (b"7 2", None),
    (b" /\n", "3.5"),
    (b"\n", "0"),
]


def dialogue(program, terminal, nonblocking=False):
    """Plays DIALOGUE with wexlcalc; returns the failures."""
    where = "at a terminal" if terminal else "as a co-process"
    if nonblocking:
        where += " on a non-blocking pipe"
    peer = Peer(program, [], terminal, nonblocking)
    failures = []
    for data, expected in DIALOGUE:
        # A terminal makes the "\r" a line end of its own.
        peer.send(data.replace(b"\r\n", b"\n") if terminal else data)
        if expected is None:
            continue
        got = peer.answer()
        if got != expected:
            failures.append("%s: after %r the answer is %r, expected %r" % (where, data, got,
                                                                            expected))
            break
    # Ctrl-D at a terminal, the pipe's end otherwise.
    status = peer.finish(b"\x04" if terminal else None)
    if status != 0:
        failures.append("%s: exit status %d, expected 0" % (where, status))
    # --bail stops at the first failing line without waiting for the end of the input.
    peer = Peer(program, ["--bail"], terminal)
    peer.send(b"2 3 *\n")
    first = peer.answer()
    peer.send(b"2 x *\n")
    second = peer.answer()
    deadline = time.monotonic() + ANSWER_SECONDS
    while peer.proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    status = peer.proc.poll()
    peer.finish(b"" if terminal else None)
    if (first, second, status) != ("6", 'error: line 2, token 2 "x": ' + BAD_DIGIT, 1):
        failures.append("%s with --bail: answers %r, %r and status %r" % (where, first, second,
                                                                        status))
    return failures


def bursts(program):
    """Bursts of lines written at once, of every size about the one whose answers make up a
    whole output block: the co-process waits for all their answers. Returns the failures."""
    peer = Peer(program, ["--diag"])
    failures = []
    for count in range(5000, 5100):  # answers of 13 bytes; a block is 64 KiB
        writer = threading.Thread(target=peer.send, args=(b"1 3 /\n" * count,))
        writer.start()
        answered = 0
        while answered < count and peer.answer() == "0.3333333333":
            answered += 1
        writer.join()
        if answered < count:
            failures.append("a burst of %d lines got %d answers" % (count, answered))
            break
    peer.finish(None)
    return failures


def random_expression(rng):
    """Tokens that often fail: bad digits, operators without operands, zero divisors,
    overflows, long runs of operands."""
    operands = ["0", "1", "-3", "2.5", "7", "0.0000000005", "99999999999999999999", ""]
    operators = ["+", "-", "*", "/"]
    bad = ["x", "1.2.3", "1" * 33]
    weights = [4] * len(operands) + [5] * len(operators) + [1] * len(bad)
    # Two operands first, so that errors also come late, in every slot of the engine's calls.
    return [rng.choice(operands) for _ in range(2)] + rng.choices(
        operands + operators + bad, weights, k=rng.randint(0, 30))


def error_positions(program, seed):
    """On random expressions, an error line names token K; then the first K - 1 tokens alone
    fail at most at writing the result, and the first K tokens fail at token K with the same
    operation and message. Returns the failures."""
    rng = random.Random(seed)
    expressions = [random_expression(rng) for _ in range(400)]
    lines = [" ".join(e) for e in expressions]
    run = subprocess.run([program, "--diag"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=False)
    answers = run.stdout.split("\n")[:-1]
    if len(answers) != len(expressions):
        return ["random expressions: %d answers to %d lines" % (len(answers), len(expressions))]
    # The expressions as the tokens splitting finds them ("" tokens vanish in a line).
    tokens = [[t for t in e if t != ""] for e in expressions]
    checks = []  # (tokens, expected answer, what)
    for number, (toks, answer) in enumerate(zip(tokens, answers), 1):
        head = "error: line %d, token " % number
        if not answer.startswith(head):
            continue
        position, rest = answer[len(head):].split(" ", 1)
        k = int(position)
        quoted = '"%s": ' % toks[k - 1]
        if not rest.startswith(quoted):
            return ["line %d %r: the answer %r does not quote token %d" % (number, toks, answer,
                                                                           k)]
        checks.append((toks[:k - 1], None, number))
        checks.append((toks[:k], rest, number))
    run = subprocess.run([program, "--diag"], input="".join(" ".join(t) + "\n"
                                                             for t, _, _ in checks),
                         capture_output=True, text=True, check=False)
    failures = []
    for (toks, expected, number), got in zip(checks, run.stdout.split("\n")):
        if expected is None:
            if got.startswith("error:") and ", result: " not in got:
                failures.append("line %d: the tokens before the named one fail: %r" % (number,
                                                                                      got))
        elif not got.endswith(", token %d %s" % (len(toks), expected)):
            failures.append("line %d: up to the named token gives %r, expected token %d %s" % (
                number, got, len(toks), expected))
    if len(checks) < 100:
        failures.append("random expressions: only %d error lines" % (len(checks) // 2))
    return failures[:10]


def long_line(program):
    """A line of 64 MiB that arrives in reads of 4 KiB (the pipe holds no more) is searched for
    its end once, not once per read: it is answered in time, like the line after it. Returns
    the failures."""
    peer = Peer(program, ["--diag"])
    fcntl.fcntl(peer.write_fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
    piece = b" " * 4096

    def write():
        for _ in range(64 * 256):
            peer.send(piece)
        peer.send(b"1 2 +\n3 4 +\n")

    writer = threading.Thread(target=write)
    writer.start()
    answers = (peer.answer(), peer.answer())
    writer.join()
    status = peer.finish(None)
    if (answers, status) != (("3.0", "7.0"), 0):
        return ["a line of 64 MiB in pieces: answers %r, status %d" % (answers, status)]
    return []


def memory_of_a_long_line(program):
    """A line of 64 MiB of tokens costs memory about its own size: tokens are taken as the line
    is read, never listed (a list of pointers alone would be four times the line). Returns the
    failures."""
    with open(program, "rb") as binary:
        if b"__asan_init" in binary.read():  # a sanitizer keeps freed memory on purpose
            return []
    size = 64 << 20
    with tempfile.TemporaryFile() as lines:
        lines.write(b"1" + b" 1 +" * (size // 4) + b" x\n2 3 +\n")
        lines.seek(0)
        proc = subprocess.Popen([program], stdin=lines, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        output = proc.stdout.read()
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    expected = ('error: line 1, token %d "x": %s\n5\n' % (size // 2 + 2, BAD_DIGIT)).encode()
    peak = usage.ru_maxrss << 10  # kilobytes on Linux
    if (output, proc.returncode) != (expected, 0) or peak > 5 * size:
        return ["a line of 64 MiB: %r, status %d, %d MiB at the peak" % (
            output[:200], proc.returncode, peak >> 20)]
    return []


def nonblocking_output(program):
    """Standard output handed over non-blocking and read slowly: a write that finds the pipe
    full waits for room, and every answer arrives. Returns the failures."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETFL, os.O_NONBLOCK)
    proc = subprocess.Popen([program, "--diag"], stdin=subprocess.PIPE, stdout=write_end,
                            stderr=subprocess.PIPE)
    os.close(write_end)
    count = 100000

    def write():
        try:
            proc.stdin.write(b"1 3 /\n" * count)
            proc.stdin.close()
        except OSError:  # it has gone; the answers say so
            pass

    writer = threading.Thread(target=write)
    writer.start()
    time.sleep(0.2)  # the pipe fills meanwhile
    output = b""
    with os.fdopen(read_end, "rb") as answers:
        for chunk in iter(lambda: answers.read(65536), b""):
            output += chunk
    writer.join()
    status = proc.wait()
    stderr = proc.stderr.read()
    proc.stderr.close()
    if (output == b"0.3333333333\n" * count, status, stderr) != (True, 0, b""):
        return ["to a non-blocking pipe: %d answers, status %d, stderr %r" % (
            output.count(b"\n"), status, stderr)]
    return []


def limited_memory(program):
    """Under a limit of 64 MiB of address space: a line of NUL bytes far larger than that is
    answered like any line that holds one, its bytes dropped as they come; a line too long to
    hold ends the run with 1, after the answers of the lines before it. Returns the
    failures."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))

    failures = []
    for tail, expected, status in (
            (None, b"3\n7\nerror: line 3: " + NUL_LINE.encode() + b"\n11\n", 0),
            (b" " * (96 << 20), b"3\n7\n", 1)):
        # From a file, which never makes a read wait: the answers are still held when memory
        # ends.
        with tempfile.TemporaryFile() as lines:
            lines.write(b"1 2 +\n3 4 +\n")
            if tail is None:
                lines.truncate(lines.tell() + (512 << 20))  # NUL bytes, sparse
                lines.seek(0, os.SEEK_END)
                lines.write(b"\n5 6 +\n")
            else:
                lines.write(tail)
            lines.seek(0)
            run = subprocess.run([program], stdin=lines, capture_output=True,
                                 preexec_fn=limit, check=False)
        if b"Sanitizer" in run.stderr:  # a sanitizer's shadow memory does not fit the limit
            return []
        err = b"wexlcalc: out of memory\n" if status else b""
        if (run.stdout, run.stderr, run.returncode) != (expected, err, status):
            failures.append("in 64 MiB: stdout %r, stderr %r, status %d" % (
                run.stdout[:200], run.stderr[:200], run.returncode))
    return failures


def full_output(program):
    """Answers that cannot be written end the run with 1 and say so; returns the failures."""
    failures = []
    for args, stdin in (["1", "2", "+"], ""), ([], "1 2 +\n" * 100000), (["--bail"], "+\n"):
        with open("/dev/full", "w") as full:
            run = subprocess.run([program] + args, input=stdin, stdout=full,
                                 stderr=subprocess.PIPE, text=True, check=False)
        if (run.returncode, run.stderr) != (1, "wexlcalc: cannot write the standard output\n"):
            failures.append("to a full device, %r: status %d, stderr %r" % (args, run.returncode,
                                                                           run.stderr))
    return failures


def main():
    program, version = sys.argv[1], sys.argv[2]
    cases = CASES + [(["--version"], None, "wexlcalc %s\n" % version, "", 0),
                     (["-V"], None, "wexlcalc %s\n" % version, "", 0)]
    failures = 0
    for args, stdin, out, err, status in cases:
        run = subprocess.run([program] + args, input=stdin if stdin is not None else "",
                             capture_output=True, encoding="utf-8", errors="replace",
                             check=False)
        out_ok = run.stdout.startswith(out) if args in (["--help"], ["-h"]) else run.stdout == out
        # Wrong usage names the fault and shows the usage lines.
        err_ok = (err in run.stderr and "Usage: wexlcalc" in run.stderr) if status == 2 \
            else run.stderr == err
        if not (out_ok and err_ok and run.returncode == status):
            failures += 1
            print("FAIL wexlcalc %r (stdin %r)" % (args, (stdin or "")[:60]))
            print("  status %d, expected %d" % (run.returncode, status))
            print("  stdout %r\n  expected %r" % (run.stdout[:200], out[:200]))
            print("  stderr %r\n  expected %r" % (run.stderr[:200], err))
    print("%d of %d invocations as expected" % (len(cases) - failures, len(cases)))
    seed = int(os.environ.get("WEXLCALC_CLI_SEED", "0")) or random.randrange(1, 1 << 30)
    others = (dialogue(program, False) + dialogue(program, True) +
              dialogue(program, False, nonblocking=True) + bursts(program) +
              error_positions(program, seed) +
              full_output(program) + long_line(program) + memory_of_a_long_line(program) +
              nonblocking_output(program) +
              limited_memory(program))
    for failure in others:
        print("FAIL " + failure)
    print("co-process, terminal, bursts, full device, long lines, memory and random error "
          "positions (seed %d): %s"
          % (seed, "failed" if others else "as expected"))
    return 1 if failures or others else 0


if __name__ == "__main__":
    sys.exit(main())
