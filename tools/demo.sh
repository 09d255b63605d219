#!/usr/bin/env bash
# The main job on a few expressions. Usage: tools/demo.sh BUILD_DIR
set -u
build=${1:-build}
echo "WexlCalc demo (the calculator arrives with the wexlcalc command)"
echo "Locale-neutral conversions: neutral text in, the locale's own form, neutral text out"
"$build/tools/wexl-conv"
