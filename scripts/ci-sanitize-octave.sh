#!/usr/bin/env bash
# Builds the Octave module files with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the module and tracker test files of
# tests/octave in octave-cli with the sanitizer runtime preloaded. Octave
# itself is not instrumented: its leak reports are off, everything else a
# sanitizer sees ends the run with a failure. Left out: the build, install
# and package tests, and any test file that starts another program (the
# preload would reach it). The stress test runs with LAGKIT_STRESS_CALLS
# calls per module (default 150; the preloaded run is far slower).
# The build folder is scripts/ci-sanitize.sh's, configured the same way:
# after that script, the module files are built already.
# Usage: scripts/ci-sanitize-octave.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-asan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/deps.sh test
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAGKIT_SANITIZE=ON -DLAGKIT_OCTAVE=ON -DBUILD_TESTING=ON
# Only the Octave module files: every target named <module>_octave.
targets=$(cmake --build "$dir" --target help | grep -o '[A-Za-z0-9_]*_octave' | sort -u)
[ -n "$targets" ] || { echo "no Octave module targets (is mkoctfile installed?)" >&2; exit 1; }
cmake --build "$dir" -j "$jobs" --target $targets
echo "built in $SECONDS s"

# The runtime the module files were linked against, to be loaded first.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
case $("$cxx" --version) in
  *clang*) runtime=$("$cxx" -print-file-name=libclang_rt.asan-"$(uname -m)".so) ;;
  *) runtime=$("$cxx" -print-file-name=libasan.so) ;;
esac
[ -f "$runtime" ] || { echo "sanitizer runtime not found: $runtime" >&2; exit 1; }

# The test files: all but those that build, install or package, or that
# start another program.
# (the demo's test draws through gnuplot).
skip_names=" test_build_modules test_dist_matlab test_make_install test_pkg_install test_lagkit_demo "
tests=()
for f in tests/octave/test_*.m; do
  name=$(basename "$f" .m)
  if [[ $skip_names == *" $name "* ]]; then
    echo "skipped: $name (builds, installs, packages or starts gnuplot)"
  elif grep -Eq '\<(system|unix|dos|popen|popen2|shell_cmd|fork|exec)[[:space:]]*\(' "$f"; then
    echo "skipped: $name (starts another program)"
  else
    tests+=("$name")
  fi
done

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1${ASAN_EXTRA:+:$ASAN_EXTRA}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LAGKIT_STRESS_CALLS=${LAGKIT_STRESS_CALLS:-150}

# The slowest files first (the tracker's accuracy and its own tests, the
# stress test), so that none of them runs alone at the end.
slow_first=" test_track_accuracy test_lagkit_track test_stress test_framediff "
ordered=()
for name in $slow_first; do
  [[ " ${tests[*]} " == *" $name "* ]] && ordered+=("$name")
done
for name in "${tests[@]}"; do
  [[ $slow_first == *" $name "* ]] || ordered+=("$name")
done
tests=("${ordered[@]}")

# One octave-cli per test file, as many at once as jobs; a file's output is
# shown when it fails, its time when it ends.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export runtime logs
export paths="addpath('$root/$dir/octave'); addpath('$root/tests/octave'); addpath('$root/toolbox'); addpath('$root/examples'); addpath('$root/tests/accuracy');"
run_one() {
  local start=$SECONDS
  if LD_PRELOAD="$runtime" octave-cli --norc --no-history --quiet \
       --eval "$paths exit (run_octave_test ('$1'))" >"$logs/$1.log" 2>&1; then
    echo "passed: $1 ($((SECONDS - start)) s)"
  else
    echo "FAILED: $1 ($((SECONDS - start)) s)"
    cat "$logs/$1.log"
    return 1
  fi
}
export -f run_one
status=0
printf '%s\n' "${tests[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1
echo "tests run in $SECONDS s from the start"
# A report that a test caught as an error would still be in its log.
if grep -l -E 'ERROR: AddressSanitizer|runtime error:' "$logs"/*.log; then
  echo "sanitizer reports in the logs named above" >&2
  status=1
fi
exit $status
