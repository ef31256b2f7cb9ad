#!/usr/bin/env bash
# Runs this build's same_results (through EMULATOR when one is given) and the
# reference build's on the same modules and inputs, then compares the two
# files bit for bit.
# Usage: compare_builds.sh "EMULATOR" THIS_PROGRAM REFERENCE_PROGRAM OUT_DIR MODULES
set -euo pipefail
emulator=$1 this=$2 reference=$3 dir=$4 modules=$5
mkdir -p "$dir"
# shellcheck disable=SC2086 # the emulator may be empty or a command with arguments
$emulator "$this" run "$dir/this.txt" "$modules"
"$reference" run "$dir/reference.txt" "$modules"
"$reference" compare "$dir/reference.txt" "$dir/this.txt"
