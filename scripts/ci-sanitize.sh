#!/usr/bin/env bash
# Builds the stand-in host, the module files and the unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit tests
# there. Any sanitizer report fails the run. The build folder is the one
# scripts/ci-sanitize-octave.sh uses, configured the same way (the Octave
# module files included), so the two share one sanitized build.
# Usage: scripts/ci-sanitize.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/deps.sh test
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAGKIT_SANITIZE=ON -DLAGKIT_OCTAVE=ON -DBUILD_TESTING=ON
cmake --build "$dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Not here: the Slurm cluster (its own CI stage); the install test, which
# links the installed library into a plain program: an instrumented library
# needs the sanitizers' runtime that such a program does not have; and the
# Octave test files, which need that runtime preloaded into octave-cli
# (scripts/ci-sanitize-octave.sh runs them so).
cd "$dir" && ctest --output-on-failure -j "$jobs" -LE slurm -E '^(shell\.install|octave\..*)$'

