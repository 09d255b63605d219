#!/usr/bin/env python3
"""Differential test of the calculator: random RPN expressions against an independent model.

The model follows the calculator's rules at precision 42 and scale 10 with Python's decimal
module: operands are parsed with at most 41 digits and rounded half up to 10 fraction digits;
sums are exact; products are rounded half up; quotients are truncated towards zero; an
integer part never has more than 32 digits; products need at most 42 significant digits
together, and a quotient needs at most 30 digits of divisor and quotient integer part (the
working width of the long division); every failure gives its "OPERATION: MESSAGE", after
the line and the token it stopped at (or "result" when writing the currency failed). The
result is read twice: exact at the scale (`wexlcalc --diag`) and as currency (`wexlcalc`):
rounded half up to four fraction digits, below 10^15 before and after the rounding, and
within the range of a 64-bit count of 1/10,000. The expressions go to the command in one
batch per form, and the first differences are listed.

Usage: calc_differential.py [--wexlcalc] WEXLCALC [--seed N] [--count N] [--show N]
"""
import argparse
import decimal
import random
import subprocess
import sys
from decimal import Decimal

CTX = decimal.Context(prec=200, rounding=decimal.ROUND_DOWN, Emax=999999, Emin=-999999)
SCALE = 10
ULP = Decimal(1).scaleb(-SCALE)
INTEGER_LIMIT = Decimal(10) ** 32  # 42 positions, 10 of them fraction digits
CURRENCY_LIMIT = Decimal(10) ** 15  # 19 positions, 4 of them fraction digits
CY_UNIT = Decimal("0.0001")
CY_MIN, CY_MAX = -(2 ** 63), 2 ** 63 - 1  # in units of 1/10,000

LOST = "Significant digits are lost while scaling"
ERRORS = {
    "two_points": "ZNumericString::FromString: String has more than one decimal digit.",
    "bad_digit": "ZNumericString::FromString: Decimal digit between 0 and 9 is expected.",
    "too_large": "ZNumericString::FromString: Number is too large to be represented.",
    "left_shift": "ZNumericString::LeftShift: " + LOST,
    "reset": "ZNumericString::Reset: Invalid Precision and scale values.",
    "no_operands": "ZUtlCalc::AddToStack: Operator not expected. No operands exist.",
    "unary": "ZUtlCalc::AddToStack: Unary operation not allowed.",
    "sum_overflow": "ZUtlCalc::AddSubtract: Data Overflow",
    "product_digits": "ZUtlCalc::Multiply: Data Overflow. Not enough digits to represent "
                      "intermediate value.",
    "divide_by_zero": "ZUtlCalc::Divide: Divide by zero.",
    "quotient_width": "ZUtlCalc::Divide: Not enough digits to return precise quotient",
    "right_shift": "ZNumericString::RightShift: " + LOST,
    "rounding": "ZNumericString::Scale: Overflow error while rounding",
    "currency_range": "UtlLnStringToCurrency: Input Value",
}


class CalcError(Exception):
    pass


def fail(key):
    raise CalcError(ERRORS[key])


class Number:
    """A calculator operand: a sign flag (a zero may be negative) and a magnitude that is a
    multiple of 10^-10 below 10^32."""

    def __init__(self, negative, magnitude):
        self.negative = negative
        self.magnitude = magnitude

    def significant(self):
        """(digit count, scale) of the magnitude without leading and trailing zeros; (0, 0)
        for zero (its scale does not matter)."""
        if self.magnitude == 0:
            return 0, 0
        _, digits, exponent = self.magnitude.normalize(CTX).as_tuple()
        return len(digits), -exponent

    def text(self):
        whole, _, fraction = format(self.magnitude.quantize(ULP, context=CTX), "f").partition(".")
        fraction = fraction.rstrip("0") or "0"
        return ("-" if self.negative else "") + whole + "." + fraction

    def currency(self):
        """The currency text of the value, as GetCalcResult and the currency writer give it:
        the shortest text of the units, without a point for a whole amount; -0 is 0."""
        if self.magnitude >= CURRENCY_LIMIT:
            fail("right_shift")
        rounded = self.magnitude.quantize(CY_UNIT, rounding=decimal.ROUND_HALF_UP, context=CTX)
        if rounded >= CURRENCY_LIMIT:
            fail("rounding")
        units = int(CTX.multiply(rounded, 10000)) * (-1 if self.negative else 1)
        if not CY_MIN <= units <= CY_MAX:
            fail("currency_range")
        whole, fraction = divmod(abs(units), 10000)
        text = ("-" if units < 0 else "") + str(whole)
        return text + ("." + ("%04d" % fraction).rstrip("0") if fraction else "")


def parse(token):
    negative = token.startswith("-")
    body = token[1:] if negative else token
    digits, point = "", None
    for ch in body:
        if ch == ".":
            if point is not None:
                fail("two_points")
            point = len(digits)
            continue
        if ch not in "0123456789":
            fail("bad_digit")
        if len(digits) + 1 >= 42:
            fail("too_large")
        digits += ch
    if not digits:
        return Number(False, Decimal(0))
    fraction_digits = 0 if point is None else len(digits) - point
    value = Decimal(int(digits)).scaleb(-fraction_digits, CTX)
    if value >= INTEGER_LIMIT:
        fail("left_shift")
    return Number(negative, value.quantize(ULP, rounding=decimal.ROUND_HALF_UP, context=CTX))


def add(left, right, subtract):
    right_negative = right.negative != subtract
    if right_negative == left.negative:
        total = CTX.add(left.magnitude, right.magnitude)
        if total >= INTEGER_LIMIT:
            fail("sum_overflow")
        return Number(left.negative, total)
    if left.magnitude > right.magnitude:
        return Number(left.negative, CTX.subtract(left.magnitude, right.magnitude))
    if left.magnitude < right.magnitude:
        return Number(right_negative, CTX.subtract(right.magnitude, left.magnitude))
    return Number(False, Decimal(0))


def multiply(left, right):
    (p1, s1), (p2, s2) = left.significant(), right.significant()
    if p1 == 0 or p2 == 0:
        return Number(False, Decimal(0))
    if p1 + p2 > 42:
        fail("product_digits")
    product = CTX.multiply(left.magnitude, right.magnitude)
    if s1 + s2 < SCALE and product >= INTEGER_LIMIT:
        fail("left_shift")
    rounded = product.quantize(ULP, rounding=decimal.ROUND_HALF_UP, context=CTX)
    return Number(left.negative != right.negative, rounded)


def divide(left, right):
    (tp, ts), (dp, ds) = left.significant(), right.significant()
    if dp == 0:
        fail("divide_by_zero")
    if tp == 0:
        return Number(False, Decimal(0))
    integer_digits = ds - ts - dp + tp + 1  # the quotient is below 10^integer_digits
    if dp == 1:  # the digit estimate needs two divisor digits
        dp, tp = 2, tp + 1
    if dp + 1 > 42:  # the scratch number of the long division
        fail("reset")
    shift = dp - tp + max(integer_digits, 0) + SCALE + 1
    width = tp + max(shift, 0) + 1
    if width > 42:
        fail("quotient_width")
    quotient = CTX.divide(left.magnitude, right.magnitude).quantize(ULP, context=CTX)
    return Number(left.negative != right.negative, quotient)


def quoted(token):
    """A token as an error line shows it: escaped, and cut after 40 bytes at the start of a
    UTF-8 character."""
    data = token.encode()
    shown = b""
    for i, byte in enumerate(data):
        if i >= 40 and byte & 0xC0 != 0x80:
            return '"%s"...' % shown.decode()
        if byte in b'"\\':
            shown += b"\\" + bytes([byte])
        elif byte < 0x20 or byte == 0x7F:
            shown += b"\\x%02x" % byte
        else:
            shown += bytes([byte])
    return '"%s"' % shown.decode()


def evaluate(tokens, as_currency, line):
    """The `wexlcalc --diag` answer to an expression on this line, or the `wexlcalc` answer
    as_currency."""
    stack = []
    where = "result"
    try:
        for number, token in enumerate(tokens, 1):
            where = "token %d %s" % (number, quoted(token))
            if len(token) != 1 or token not in "+-*/":
                stack.append(parse(token))
                continue
            if not stack:
                fail("no_operands")
            right = stack.pop()
            if not stack:
                if token in "*/":
                    fail("unary")
                if token == "-":
                    right.negative = not right.negative
                stack.append(right)
            elif token == "+":
                stack.append(add(stack.pop(), right, False))
            elif token == "-":
                stack.append(add(stack.pop(), right, True))
            elif token == "*":
                stack.append(multiply(stack.pop(), right))
            else:
                stack.append(divide(stack.pop(), right))
        where = "result"
        if as_currency:
            return stack[-1].currency() if stack else "0"
    except CalcError as error:
        return "error: line %d, %s: %s" % (line, where, error)
    return stack[-1].text() if stack else "0"


# ---- Expressions -------------------------------------------------------------------------

SPECIAL_OPERANDS = ["0", "-0", "-0.0", "0.", ".5", "-.5", "5.", ".", "-.", "-0.00000000004",
                    "0.00000000005", "0.99999999995", "9" * 32, "-" + "9" * 32,
                    "0" * 9 + "9" * 32, "9" * 31 + ".99999999995", "1" + "0" * 31,
                    "5" + "0" * 31, "0." + "0" * 39 + "1", "0" * 41, "0" * 42, "1" * 42]
# The edges of the currency result: 10^15 before and after rounding, and the CY range.
CURRENCY_EDGES = ["922337203685477.5807", "922337203685477.58075", "-922337203685477.5808",
                  "-922337203685477.58085", "922337203685477.5808", "999999999999999.9999",
                  "999999999999999.99994", "999999999999999.99995", "1000000000000000",
                  "-999999999999999.99995", "0.00005", "-0.00005", "0.00004999"]
BAD_OPERANDS = ["+5", "1.2.3", "1e5", "1,5", "abc", "--1", "5-", "..", "1..2", "0x10",
                "\u00b5"]


def digits(r, count, lead_nonzero=False):
    if count == 0:
        return ""
    text = "".join(r.choice("0123456789") for _ in range(count))
    if lead_nonzero and text[0] == "0":
        text = r.choice("123456789") + text[1:]
    return text


def operand(r):
    roll = r.random()
    if roll < 0.04:
        return r.choice(SPECIAL_OPERANDS)
    if roll < 0.05:
        return r.choice(BAD_OPERANDS)
    if roll < 0.06:
        return r.choice(CURRENCY_EDGES)
    sign = "-" if r.random() < 0.3 else ""
    if roll < 0.08:  # 15 or 16 integer digits, about the currency limits
        whole = r.choice(["922337203685477", "999999999999999", digits(r, 15, True),
                          digits(r, 16, True)])
        return sign + whole + "." + digits(r, r.randint(1, 10))
    if roll < 0.12:  # near the 32 integer digits
        whole = digits(r, r.choice([30, 31, 32, 32, 33]), lead_nonzero=True)
        return sign + whole + ("." + digits(r, r.randint(1, 41 - len(whole))) if
                               len(whole) < 41 and r.random() < 0.5 else "")
    if roll < 0.14:  # 40 to 43 digits in all
        total = r.randint(40, 43)
        whole = r.randint(0, min(total, 32))
        return sign + digits(r, whole) + "." + digits(r, total - whole)
    if roll < 0.24:  # few significant digits, far from the point
        core = digits(r, r.randint(1, 3), lead_nonzero=True)
        if r.random() < 0.5:
            return sign + core + "0" * r.randint(0, 29)
        return sign + "0." + "0" * r.randint(0, 9) + core
    whole = r.choice([0, 1, 1, 2, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20])
    fraction = r.choice([0, 0, 0, 1, 2, 3, 4, 6, 8, 10, 11, 15])
    text = digits(r, whole, lead_nonzero=True)
    if r.random() < 0.05:
        text = "0" * r.randint(1, 5) + text
    if fraction:
        text += "." + digits(r, fraction)
    return sign + (text or "0")


def division_near_limit(r):
    """A quotient whose divisor and integer digits come to about 30."""
    divisor_digits = r.randint(1, 29)
    quotient_integer = r.randint(max(0, 28 - divisor_digits), 32 - divisor_digits)
    divisor = digits(r, divisor_digits, lead_nonzero=True)
    point = r.randint(0, divisor_digits)
    divisor = (divisor[:point] or "0") + "." + divisor[point:]
    dividend = digits(r, min(32, quotient_integer + point), lead_nonzero=True) or "1"
    return [dividend, divisor, "/"]


def expression(r):
    if r.random() < 0.1:
        return division_near_limit(r)
    tokens, depth = [], 0
    for _ in range(r.randint(1, r.choice([3, 5, 9, 16]))):
        if depth >= 2 and r.random() < 0.55 or depth < 2 and r.random() < 0.04:
            tokens.append(r.choice("+-*/"))
            depth = max(depth - 1, 1) if depth else 0
        else:
            tokens.append(operand(r))
            depth += 1
    if r.random() < 0.7:
        while depth >= 2:
            tokens.append(r.choice("+-*/"))
            depth -= 1
    return tokens


FIXED = [
    [], ["0.1", "0.2", "+"], ["1", "3", "/", "3", "*"], ["2", "3", "/"], ["7", "2", "/"],
    ["-7", "2", "/"], ["5", "-"], ["5", "+"], ["5", "*"], ["+"], ["1", "2", "3", "+"],
    ["0.0000000005", "0.1", "*"], ["1", "0", "/"], ["0", "5", "/"], ["3", "5", "-"],
    ["5", "5", "-"], ["-0", "-0", "+"], ["5" + "0" * 31, "5" + "0" * 31, "+"],
    ["1" + "0" * 16, "1" + "0" * 16, "*"], ["7" * 22, "7" * 22, "*"],
    ["123456789012345678901234.5", "1.000000001", "/"], ["+5"], ["-5"],
    ["1" * 32, "0.1111111111", "+", "1", "/"], ["1", "1" * 32, "0.1111111111", "+", "/"],
    ["9" * 32, "0.9999999999", "+", "0.0000000001", "+"],
    ["1.23455"], ["-1.23455"], ["-0"], ["999999999999999.9999"], ["999999999999999.99995"],
    ["1000000000000000"], ["922337203685477.5807"], ["-922337203685477.5808"],
    ["922337203685477.5808"],
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", help="the wexlcalc command")
    parser.add_argument("--wexlcalc", help="the wexlcalc command (instead of the argument)")
    parser.add_argument("--seed", type=int, default=20051130)
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--show", type=int, default=10, help="differences to list")
    args = parser.parse_args()
    program = args.wexlcalc or args.program
    if program is None:
        parser.error("the wexlcalc command is needed")

    r = random.Random(args.seed)
    expressions = FIXED + [expression(r) for _ in range(args.count)]
    batch = "".join(" ".join(tokens) + "\n" for tokens in expressions).encode()
    status = 0
    for options, as_currency in (["--diag"], False), ([], True):
        command = " ".join(["wexlcalc"] + options)
        expected = [evaluate(tokens, as_currency, line)
                    for line, tokens in enumerate(expressions, 1)]
        run = subprocess.run([program] + options, input=batch, capture_output=True, check=False)
        got = run.stdout.decode(errors="replace").split("\n")[:-1]
        if run.returncode != 0 or len(got) != len(expressions):
            print("%s: status %d, %d lines for %d expressions; stderr: %s"
                  % (command, run.returncode, len(got), len(expressions),
                     run.stderr.decode()[:500]))
            status = 1
            continue
        differences = [i for i in range(len(expressions)) if got[i] != expected[i]]
        for i in differences[:args.show]:
            print("%s, expression %d: %s\n  expected %s\n  got      %s"
                  % (command, i, " ".join(expressions[i]), expected[i], got[i]))
        errors = sum(line.startswith("error:") for line in expected)
        print("%s: %d expressions (seed %d, %d errors expected): %d differences"
              % (command, len(expressions), args.seed, errors, len(differences)))
        status = status or (1 if differences else 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
