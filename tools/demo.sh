#!/usr/bin/env bash
# The calculator and the conversions on a few examples. Usage: tools/demo.sh BUILD_DIR
set -u
build=${1:-build}
calc="$build/tools/wexlcalc"

show() {
  printf '$ wexlcalc %s\n' "$*"
  "$calc" "$@"
}

echo "Exact decimal arithmetic, not binary floating point:"
show 0.1 0.2 +
show --diag 1 3 / 3 '*'
show --diag 2 3 /
show --diag 12345678901234567890.5 1.000000001 /
echo
echo "The result as currency (four fraction digits, rounded half up) or exact (--diag):"
show 1.23455
show --diag 1.23455
echo
echo "Operands spread over calls: fifteen tokens reach the engine seven at a time:"
show 1 2 3 4 5 6 7 8 + + + + + + +
echo
echo "One expression per line on standard input, one line out for each:"
lines='7 2 /
1 2 3 +
5 -
0.0000000005 0.1 *
-0 -0 +
1 0 /'
printf '%s\n' "$lines" | sed 's/^/  < /'
printf '%s\n' "$lines" | "$calc" --diag | sed 's/^/  > /'
echo
echo "Errors name the operation and exit with status 1:"
show 1 0 /
echo "  (status $?)"
show 5 '*'
echo "  (status $?)"
echo
echo "Locale-neutral conversions: neutral text in, the locale's own form, neutral text out"
"$build/tools/wexl-conv"
exit 0
