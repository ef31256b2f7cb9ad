#!/usr/bin/env bash
# An install, then lagkit-track on a folder with no Octave anywhere on the
# PATH, the same bytes as the build's program; and a C++ program built
# against the installed library through pkg-config.
# Usage: test_install.sh <source tree> <build folder>
#   (make install-built PREFIX=... of that build), or
#   test_install.sh --fresh <source tree>: a fresh clone of the source
#   tree's HEAD, make install PREFIX=... from it (builds from nothing).
set -u
fresh=0
if [ "${1:-}" = --fresh ]; then fresh=1; shift; fi
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
py=/usr/bin/python3
[ -x "$py" ] || py=python3
prefix=$work/prefix

if [ "$fresh" = 1 ]; then
  git clone -q "$src" "$work/clone" || { echo "FAIL: cannot clone $src"; exit 1; }
  make -C "$work/clone" install PREFIX="$prefix" BUILD="$work/clone/build" JOBS="${JOBS:-2}" \
    >"$work/install.log" 2>&1 || { tail -30 "$work/install.log"; echo "FAIL: make install"; exit 1; }
  build=$work/clone/build
else
  build=$(cd "$2" && pwd)
  make -C "$src" --no-print-directory install-built PREFIX="$prefix" BUILD="$build" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: make install-built"; exit 1; }
fi
for f in bin/lagkit-track libexec/lagkit/lagkit-slurm-task lib/liblagkit.a include/lagkit/lagkit.h \
         lib/pkgconfig/lagkit.pc lib/liblagkit_engine.a include/lagkit/lagkit_engine.h \
         lib/pkgconfig/lagkit-engine.pc; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

# A PATH with the few commands this test uses and no Octave.
mkdir "$work/path" "$work/in" "$work/in/sub"
for c in sh cmp; do ln -s "$(command -v "$c")" "$work/path/$c"; done
"$py" "$src/tests/shell/make_tones.py" "$work/in/a.wav" 1 16000 180
"$py" "$src/tests/shell/make_tones.py" "$work/in/sub/b.wav" 1 8000 120 2
PATH=$work/path sh -c 'command -v octave-cli || command -v octave' >/dev/null &&
  fail "Octave is on the test's PATH"
(cd "$work" && env -i PATH="$work/path" HOME="$work" "$prefix/bin/lagkit-track" in -o out -q) \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the installed lagkit-track failed"; }
grep -q "2 done, 0 skipped, 0 failed" "$work/run.log" || fail "installed run: $(cat "$work/run.log")"
"$build/bin/lagkit-track" "$work/in" -o "$work/ref" -q >/dev/null 2>&1
for f in a.csv sub/b.csv; do
  cmp -s "$work/out/$f" "$work/ref/$f" || fail "installed: $f differs from the build's"
done
env -i PATH="$work/path" "$prefix/bin/lagkit-track" --version | grep -q "lagkit" || fail "--version"

# The library, as a C++ program links it (pkg-config, as for aubio).
if command -v pkg-config >/dev/null 2>&1; then
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs lagkit) || fail "pkg-config lagkit"
  # shellcheck disable=SC2086
  g++ -std=c++17 -O2 "$src/tests/library/example.cpp" $flags -o "$work/example" 2>"$work/cc.log" ||
    { cat "$work/cc.log"; fail "the example does not build against the installed library"; }
  out=$("$work/example") || fail "the example failed: $out"
  echo "$out" | grep -Eq 'median f0 (199|200|201)\.' || fail "the example's result: $out"
  # The file engine: one recording and a folder, the same bytes as the
  # program writes.
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs lagkit-engine) ||
    fail "pkg-config lagkit-engine"
  # shellcheck disable=SC2086
  g++ -std=c++17 -O2 "$src/tests/library/engine_example.cpp" $flags -o "$work/engine_example" 2>"$work/cc.log" ||
    { cat "$work/cc.log"; fail "the engine example does not build against the installed library"; }
  out=$("$work/engine_example" "$work/in/sub/b.wav" "$work/b.csv") || fail "the engine example failed: $out"
  echo "$out" | grep -q "2 channel(s) at 8000 Hz" || fail "the engine example's result: $out"
  cmp -s "$work/b.csv" "$work/ref/sub/b.csv" || fail "engine example: b.csv differs from the program's"
  out=$("$work/engine_example" "$work/in" "$work/lib_out") || fail "the engine example's run failed: $out"
  echo "$out" | grep -q "2 done, 0 skipped, 0 failed" || fail "the engine example's run: $out"
  for f in a.csv sub/b.csv; do
    cmp -s "$work/lib_out/$f" "$work/ref/$f" || fail "engine example: $f differs from the program's"
  done
  out=$("$work/engine_example" "$work/in" "$work/lib_out") || fail "the engine example's rerun failed: $out"
  echo "$out" | grep -q "0 done, 2 skipped, 0 failed" || fail "the engine example's rerun: $out"
else
  echo "skipped: pkg-config is not installed (the library example)"
fi

if [ "$failures" -gt 0 ]; then
  echo "test_install.sh: $failures failed"
  exit 1
fi
echo "test_install.sh: all passed"
