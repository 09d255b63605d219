#!/usr/bin/env bash
# wexlcalc --register / --automation / --unregister against a scratch registry.
# Usage: automation_command_test.sh WEXLCALC
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export WEXLCALC_REGISTRY="$dir/registry"
failures=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT COMMAND...: stdout and stderr together.
check() {
  local name=$1 status=$2 expected=$3
  shift 3
  local out rc
  out=$("$tool" "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$status" ] || [ "$out" != "$expected" ]; then
    echo "FAIL $name: status $rc, output:"
    echo "$out"
    echo "expected status $status, output:"
    echo "$expected"
    failures=$((failures + 1))
  fi
}

check "before registration" 1 \
  "wexlcalc: CLSIDFromProgID: ProgID \"WexlCalc.WexlUtlCalc.1\" is not registered in $dir/registry (0x800401F3)" \
  --automation 1 2 +
check "register" 0 "" --register
grep -q 'InprocServer32]' "$dir/registry" || { echo "FAIL no InprocServer32"; failures=$((failures + 1)); }
check "texts become currency" 0 "25" --automation 12.5 2 '*'
check "more than seven tokens" 0 "28" --automation 1 2 3 4 5 6 7 + + + + + +
check "engine error" 1 "wexlcalc: ZUtlCalc::AddToStack: Unary operation not allowed." \
  --automation 5 '*'
check "no tokens" 2 "wexlcalc: --automation needs at least one token" --automation
check "unregister" 0 "" --unregister
check "after unregistration" 1 \
  "wexlcalc: CLSIDFromProgID: ProgID \"WexlCalc.WexlUtlCalc.1\" is not registered in $dir/registry (0x800401F3)" \
  --automation 1
echo "broken" >"$dir/registry"
check "malformed registry" 1 \
  "wexlcalc: DllRegisterServer: registry file $dir/registry: malformed, left untouched (line 1: expected the header \"WexlCalc registry 1\") (0x80040150)" \
  --register
[ "$(cat "$dir/registry")" = "broken" ] || { echo "FAIL the malformed file changed"; failures=$((failures + 1)); }

[ "$failures" = 0 ]
