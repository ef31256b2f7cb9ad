#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz/) and runs them.
#   scripts/fuzz.sh --each SECONDS    each fuzzer for SECONDS (make fuzz)
#   scripts/fuzz.sh --total SECONDS   every fuzzer, SECONDS shared among them,
#                                     JOBS of them at once (CI)
#   scripts/fuzz.sh --parallel SECONDS  every fuzzer for SECONDS, all at once,
#                                     at low priority (long runs by hand)
#   scripts/fuzz.sh --seeds           rewrites the seed corpus tests/fuzz/corpus/
# Each fuzzer starts from its committed seeds (tests/fuzz/corpus/<module>/);
# what it adds goes to build-fuzz/corpus/<module>/, a failing input to
# build-fuzz/findings/<module>/, its output to build-fuzz/logs/<module>.log.
# Replay one input: build-fuzz/fuzz/fuzz_<module> <file>
# (LAGKIT_FUZZ_TRACE=1 prints the decoded call).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:---each}
seconds=${2:-60}
dir=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
timeout=${FUZZ_TIMEOUT:-10}

scripts/deps.sh fuzz
cxx=$(command -v clang++-14 || command -v clang++)
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAGKIT_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs"

if [ "$mode" = --seeds ]; then
  "$dir/fuzz/fuzz_seeds" tests/fuzz/corpus
  exit 0
fi

modules=()
while read -r m; do [ -n "$m" ] && modules+=("$m"); done < "$dir/fuzz/modules.txt"
per=$seconds
if [ "$mode" = --total ]; then
  per=$(( seconds / ${#modules[@]} ))
  [ "$per" -ge 5 ] || per=5
fi

mkdir -p "$dir/logs"
# Runs one fuzzer for $per seconds; prints one line of figures.
run_one() {
  local m=$1 log="$dir/logs/$1.log" seeds=()
  mkdir -p "$dir/corpus/$m" "$dir/findings/$m"
  [ -d "tests/fuzz/corpus/$m" ] && seeds=("tests/fuzz/corpus/$m")
  if $nice "$dir/fuzz/fuzz_$m" -max_total_time="$per" -timeout="$timeout" -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$dir/findings/$m/" \
       "$dir/corpus/$m" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz $m: ${runs:-?} runs in ${secs:-$per} s, $cov, corpus $(ls "$dir/corpus/$m" | wc -l) files"
  else
    echo "fuzz $m: FAILED (input saved in $dir/findings/$m/)"
    tail -n 60 "$log"
    return 1
  fi
}

status=0
nice=
# Runs every fuzzer, at most $1 at once, each for $per seconds; prints their
# summaries in the modules' order.
run_all() {
  local at_once=$1 m
  rm -f "$dir"/logs/*.status
  for m in "${modules[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
    { run_one "$m" > "$dir/logs/$m.summary"; echo $? > "$dir/logs/$m.status"; } &
  done
  wait
  for m in "${modules[@]}"; do
    cat "$dir/logs/$m.summary"
    [ "$(cat "$dir/logs/$m.status" 2>/dev/null)" = 0 ] || status=1
  done
}
if [ "$mode" = --parallel ]; then
  # At low priority on a busy machine one input can wait long for a core.
  nice="nice -n 10"
  timeout=${FUZZ_TIMEOUT:-300}
  run_all "${#modules[@]}"
elif [ "$mode" = --total ]; then
  # Each fuzzer gets its share of SECONDS; with one per core at once the
  # run takes SECONDS / JOBS.
  run_all "$jobs"
else
  for m in "${modules[@]}"; do run_one "$m" || status=1; done
fi
exit $status
