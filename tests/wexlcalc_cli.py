#!/usr/bin/env python3
"""Runs the wexlcalc command on a table of invocations and checks output and exit status.

Usage: wexlcalc_cli.py WEXLCALC VERSION
"""
import subprocess
import sys

DIVIDE_BY_ZERO = "ZUtlCalc::Divide: Divide by zero."
BAD_DIGIT = "ZNumericString::FromString: Decimal digit between 0 and 9 is expected."
NO_OPERANDS = "ZUtlCalc::AddToStack: Operator not expected. No operands exist."
LOST_DIGITS = "Significant digits are lost while scaling"
NUL_LINE = "wexlcalc: the line holds a NUL byte"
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
    (["--", "--diag"], None, "", "wexlcalc: " + BAD_DIGIT + "\n", 1),
    (["--", "-5", "-"], None, "5\n", "", 0),
    (["1", "0", "/"], None, "", "wexlcalc: " + DIVIDE_BY_ZERO + "\n", 1),
    (["+"], None, "", "wexlcalc: " + NO_OPERANDS + "\n", 1),
    (["1000000000000000"], None, "", "wexlcalc: ZNumericString::RightShift: " + LOST_DIGITS + "\n", 1),
    (["--diag", "1000000000000000"], None, "1000000000000000.0\n", "", 0),
    (["--scale", "2", "--diag", "1", "3", "/"], None, "0.33\n", "", 0),
    (["--scale=0", "--diag", "7", "2", "/"], None, "3.\n", "", 0),
    (["--precision", "20", "--diag", "12345678901", "1", "+"], None, "",
     "wexlcalc: ZNumericString::LeftShift: " + LOST_DIGITS + "\n", 1),
    (["--precision=20", "--diag", "1234567890", "1", "+"], None, "1234567891.0\n", "", 0),
    # Wrong usage.
    (["-x"], None, "", "unknown option '-x'", 2),
    (["--diag=1", "1"], None, "", "unknown option", 2),
    (["--precision"], None, "", "missing value", 2),
    (["--precision", "43", "1"], None, "", "invalid precision '43'", 2),
    (["--precision", "1x", "1"], None, "", "invalid precision", 2),
    (["--scale", "99999999999", "1"], None, "", "invalid scale", 2),
    (["--help"], None, "Usage: wexlcalc", "", 0),
    # Standard input: one line out per line in, the engine cleared in between.
    ([], "7 2 /\n1 0 /\n\n  5\t-  \r\n1 2\n+\n-x\n", "3.5\nerror: " + DIVIDE_BY_ZERO +
     "\n0\n-5\n2\nerror: " + NO_OPERANDS + "\nerror: " + BAD_DIGIT + "\n", "", 0),
    (["--diag", "-"], "0.1 0.2 +\n-0 -0 +\n1 3 /", "0.3\n-0.0\n0.3333333333\n", "", 0),
    (["--diag"], "", "", "", 0),
    (["--diag"], "\n\n", "0\n0\n", "", 0),
    (["--diag"], LONG_LINE + "\n" + LONG_LINE, "30001.0\n30001.0\n", "", 0),
    (["--diag", "--", "-"], "2 3 *\n", "6.0\n", "", 0),
    # A NUL byte makes its line an error line, never a shorter expression; the run goes on
    # and still ends with 0.
    ([], "1 2 +\0 5 *\n\0\n7\r\n8\0", "error: " + NUL_LINE + "\nerror: " + NUL_LINE +
     "\n7\nerror: " + NUL_LINE + "\n", "", 0),
]


def main():
    program, version = sys.argv[1], sys.argv[2]
    cases = CASES + [(["--version"], None, "wexlcalc %s\n" % version, "", 0)]
    failures = 0
    for args, stdin, out, err, status in cases:
        run = subprocess.run([program] + args, input=stdin if stdin is not None else "",
                             capture_output=True, text=True, check=False)
        out_ok = run.stdout.startswith(out) if args == ["--help"] else run.stdout == out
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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
