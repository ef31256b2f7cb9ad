#!/usr/bin/env bash
# lagkit-track --slurm on a real one-node Slurm: a small corpus tracked as a job
# array, one task cancelled after its first output and before its last, the
# run resubmitted, and every output compared with the same files tracked
# locally, byte for byte. Also: a file that cannot be read fails its shard,
# resubmitting runs that shard alone, two files with one output name are
# refused before anything is submitted, Slurm's options reach the job, and
# bad options are refused. The nodes run the compiled program alone.
#
# Runs as root (the daemons need it). Exit status 77: the daemons could not
# start here, so nothing was tested (the reason is printed).
# lagkit-track must be built: in build/, or in the folder LAGKIT_BUILD names.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
track=${LAGKIT_BUILD:-$root/build}/bin/lagkit-track
[ -x "$track" ] || { echo "FAIL: $track is not built"; exit 1; }
py=/usr/bin/python3
[ -x "$py" ] || py=python3
# Recording k of a corpus: 16 kHz, three harmonics of its own fundamental,
# 0.3 s plus 0.05 s per k.
make_corpus() {
  local k=0 f
  for f in "$@"; do
    k=$((k + 1))
    "$py" "$root/tests/shell/make_tones.py" "$f" "$(awk -v k=$k 'BEGIN { print 0.3 + 0.05 * k }')" 16000 \
      $((90 + 35 * k)) || return 1
  done
}
. "$root/tests/slurm/cluster.sh"

work=$(mktemp -d /tmp/lagkit-slurm-test.XXXXXX)
failures=0
t_start=$SECONDS
timings=()

cleanup() {
  slurm_cluster_stop
  if [ "$failures" -gt 0 ] && [ -d "$work/cluster" ]; then
    echo "--- slurmctld.log (end)"; tail -n 15 "$work/cluster/slurmctld.log" 2>/dev/null
    echo "--- slurmd.log (end)"; tail -n 15 "$work/cluster/slurmd.log" 2>/dev/null
    local log
    for log in "$work"/out*/.lagkit-slurm/*/logs/*; do
      [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

lap() {
  timings+=("$(printf '%-34s %4d s' "$1" $((SECONDS - t_lap)))")
  t_lap=$SECONDS
}

# Waits up to $1 seconds for a command to succeed.
wait_until() {
  local limit=$1 start=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - start)) -lt "$limit" ] || return 1
    sleep 0.2
  done
}

# Whether Slurm no longer lists job $1 as queued, running or completing.
job_gone() { ! squeue -h -o %F | grep -qx "$1"; }

# The outputs of an output tree, sorted, without the records and run folders.
tree_of() { (cd "$1" && find . \( -path ./.lagkit-slurm -o -path ./.lagkit \) -prune -o -type f -print | sort); }

# The run folders under an output folder.
run_folders() { find "$1/.lagkit-slurm" -mindepth 1 -maxdepth 1 -type d; }

# A summary's rows as status<TAB>input<TAB>output.
summary_rows() { tail -n +2 "$1" | cut -f1-3; }

t_lap=$SECONDS

# The corpus: a small tree of generated recordings, with names holding
# spaces, quotes and shell syntax (which must stay names).
corpus=$work/corpus
mkdir -p "$corpus/a" "$corpus/b c"
names=("$corpus/a/one.wav" "$corpus/a/two.wav" "$corpus/a/three.wav"
       "$corpus/b c/it's \$(touch PWNED); x.wav" "$corpus/b c/five.wav"
       "$corpus/six.wav" "$corpus/seven.wav")
make_corpus "${names[@]}" || { echo "FAIL: cannot write the corpus"; exit 1; }
# A second corpus: a file that is not audio, then two good ones; and a
# third whose two files would both be one.csv.
bad=$work/bad
mkdir -p "$bad" "$work/pair"
echo "not a recording" >"$bad/broken.wav"
make_corpus "$bad/one.wav" "$bad/six.wav" "$work/pair/one.wav" || { echo "FAIL: cannot write the corpus"; exit 1; }
cp "$work/pair/one.wav" "$work/pair/one.flac"

# Tracker options that change the result, so that a task that dropped them
# would not match the local run.
opts=(--hop 0.01 --format csv)
"$track" "${opts[@]}" --jobs 1 --summary "$work/local-summary.tsv" "$corpus" -o "$work/local" \
  >"$work/local.log" 2>&1 ||
  { cat "$work/local.log"; echo "FAIL: the local run failed"; exit 1; }
"$track" "${opts[@]}" --jobs 1 --summary "$work/local-bad-summary.tsv" "$bad" -o "$work/local-bad" \
  >"$work/local-bad.log" 2>&1
[ $? -eq 1 ] || { cat "$work/local-bad.log"; echo "FAIL: the local run of the failing files did not fail"; exit 1; }
lap "corpus and local run"

if ! slurm_cluster_start "$work/cluster"; then
  echo "SKIP: the Slurm daemons cannot start here: $SLURM_CLUSTER_ERROR"
  tail -n 5 "$work/cluster"/*.log "$work/cluster"/*.out "$work/cluster/munge/munged.log" 2>/dev/null
  failures=0
  exit 77
fi
lap "cluster start"

# --- Bad options are refused before anything is submitted.
while IFS='|' read -r args message; do
  read -ra argv <<<"$args"
  out=$("$track" --slurm "${argv[@]}" "$corpus" -o "$work/refused" 2>&1)
  status=$?
  check "refused: $args" test "$status" -eq 2 -a -z "$(squeue -h -o %A)"
  [[ $out == *"$message"* ]] || fail "refused: $args: message '$message' not in: $out"
done <<'EOF'
--shards 0|--shards should be a whole number from 1
--shards 2x|--shards should be a whole number from 1
--cpus-per-task -1|--cpus-per-task should be a whole number from 1
--sbatch-arg --wrap=date|lagkit-track sets that option itself
--sbatch-arg --array=0-9|lagkit-track sets that option itself
--sbatch-arg partition|takes one sbatch option
--format xml|--format should be one of csv, tsv, pitchtier, json, praat-pitch
--lowest low|--lowest should be a number
--lowest -5|--lowest
EOF
[ ! -e "$work/refused/.lagkit-slurm" ] || fail "a refused command left a run folder"
out=$("$track" --slurm --shards 2 "$work/pair" -o "$work/refused" 2>&1)
status=$?
check "two recordings with one output name are refused" test "$status" -eq 2 -a -z "$(squeue -h -o %A)"
[[ $out == *"would both be written to"* ]] || fail "the collision is not named: $out"
[ ! -e "$work/refused/.lagkit-slurm" ] || fail "a refused collision left a run folder"

# --- A run whose task is cancelled between its first and last outputs,
# waited for in the background. Shard 0 (three files) pauses after its first
# file until the flag appears.
out=$work/out
submit=("$track" --slurm --shards 3 --cpus-per-task 1 "${opts[@]}" "$corpus" -o "$out"
        --summary "$work/slurm-summary.tsv")
LAGKIT_SLURM_TEST_PAUSE=$work/flag LAGKIT_SLURM_TEST_PAUSE_SHARD=0 \
  "${submit[@]}" --wait >"$work/first.log" 2>&1 &
first_pid=$!
wait_until 60 grep -q "^Submitted job array" "$work/first.log" ||
  { cat "$work/first.log"; fail "no job id printed"; exit 1; }
job=$(sed -n 's/^Submitted job array \([0-9]*\):.*/\1/p' "$work/first.log")
run=$(run_folders "$out")
check "shard 0 tracked its first file" wait_until 90 test -f "$run/test-pause-0000.$job"

# While the job runs, the same command submits nothing, and another run into
# the same output folder (here: other shards) is refused.
again=$("${submit[@]}" 2>&1)
status=$?
check "the same command, while the job runs, submits nothing" \
  test "$status" -eq 0 -a "$(wc -l <"$run/submissions")" -eq 1
[[ $again == *"still queued or running: nothing submitted"* ]] || fail "no word that the job still runs: $again"
other=$("$track" --slurm --shards 2 "${opts[@]}" "$corpus" -o "$out" 2>&1)
status=$?
check "another run into the same folder is refused meanwhile" \
  test "$status" -eq 1 -a "$(run_folders "$out")" = "$run"
[[ $other == *"another run into"* ]] || fail "no word of the other run: $other"
scancel "${job}_0"
check "the array finished" wait_until 60 job_gone "$job"
touch "$work/flag"
wait "$first_pid"
status=$?
cat "$work/first.log"
check "the waiting command fails for the cancelled shard" test "$status" -eq 1
check "it reports the shard as not finished" grep -q "^shard 0: did not finish" "$work/first.log"
check "the run's summary gives the shard's files as failed" \
  test "$(grep -c "^failed	.*		its Slurm task did not finish (job $job)\$" "$work/slurm-summary.tsv")" -eq 3
check "and the other shards' as done" test "$(grep -c "^done	" "$work/slurm-summary.tsv")" -eq 4
lap "first run, task 0 cancelled"

mapfile -t shard0 < <(awk 'NR % 3 == 1' "$run/files.list")
check "shard 0 holds three files" test ${#shard0[@]} -eq 3
IFS=$'\t' read -r _ kept_in kept_out < <(summary_rows "$run/test-pause-0000.$job")
check "the paused task's first file is shard 0's first" test "$kept_in" = "${shard0[0]}"
check "its output was written" test -f "$kept_out"
kept_stat=$(stat -c '%i %Y %s' "$kept_out")
check "no summary from the cancelled task" test ! -e "$run/summaries/0000.$job"
for n in 1 2; do
  check "shard $n finished" test -f "$run/summaries/000$n.$job"
done
# The two files after the pause were never reached.
missing=$(comm -23 <(tree_of "$work/local") <(tree_of "$out") | wc -l)
check "two outputs missing after the cancel" test "$missing" -eq 2

# --- The same command again resubmits shard 0 alone, and finishes the run.
again=$("${submit[@]}" --wait 2>&1)
status=$?
echo "$again"
check "the resubmitted run succeeds" test "$status" -eq 0
check "only shard 0 was resubmitted" test "$(tail -n 1 "$run/submissions" | cut -f2)" = 0
job2=$(tail -n 1 "$run/submissions" | cut -f1)
lap "resubmission (--wait)"

# Nothing lost: the same files, the same bytes as the local run.
diff <(tree_of "$work/local") <(tree_of "$out") >/dev/null ||
  fail "the cluster's outputs are not the local run's files"
while IFS= read -r -d '' f; do
  cmp -s "$work/local/$f" "$out/$f" || fail "$f differs from the local run"
done < <(cd "$work/local" && find . \( -path ./.lagkit-slurm -o -path ./.lagkit \) -prune -o -type f -print0)
echo "ok: every output compared with the local run"

# Nothing done twice: across every summary of the run, each file was tracked
# once; the cancelled task's first output was skipped on resubmission and
# left as it was.
cat "$run"/summaries/* "$run/test-pause-0000.$job" | awk -F '\t' '$1 == "done" { print $2 }' |
  sort | uniq -d >"$work/twice"
check "no file tracked twice" test ! -s "$work/twice"
done_count=$(cat "$run"/summaries/* "$run/test-pause-0000.$job" | awk -F '\t' '$1 == "done"' | wc -l)
check "every file tracked once" test "$done_count" -eq ${#names[@]}
check "the kept output was skipped on resubmission" \
  grep -qF "skipped	$kept_in	" "$run/summaries/0000.$job2"
check "the kept output was not rewritten" test "$(stat -c '%i %Y %s' "$kept_out")" = "$kept_stat"
check "the run's summary lists every file once" \
  test "$(tail -n +2 "$work/slurm-summary.tsv" | cut -f2 | sort -u | wc -l)" -eq ${#names[@]} -a \
       "$(tail -n +2 "$work/slurm-summary.tsv" | wc -l)" -eq ${#names[@]}
check "file names stayed names" test -z "$(find "$work" "$root" -name PWNED)"

# --- Files that fail: reported, Slurm's options passed on, and the failed
# shard alone resubmitted.
badrun=("$track" --slurm --shards 3 --time 5 --mem 100M --sbatch-arg "--comment=two words; \$(x)"
        --wait "${opts[@]}" "$bad" -o "$work/out-bad")
report=$("${badrun[@]}" 2>&1)
status=$?
echo "$report"
brun=$(run_folders "$work/out-bad")
bjob=$(tail -n 1 "$brun/submissions" | cut -f1)
check "a failed file fails the run" test "$status" -eq 1
check "the failures name the files" grep -q "broken.wav: cannot read" <<<"$report"
check "the report counts them" grep -q "2 of 3 files tracked, 1 failed" <<<"$report"
check "the outputs are the local run's" diff -r "$work/local-bad" "$work/out-bad" -x .lagkit-slurm -x .lagkit -x lagkit-summary.tsv
check "Slurm's options reached the job" \
  grep -q "TimeLimit=00:05:00 .*" <(scontrol show job "$bjob")
check "the memory option reached the job" grep -q "MinMemoryNode=100M" <(scontrol show job "$bjob")
check "--sbatch-arg reached the job, as one argument" \
  grep -qF 'Comment=two words; $(x)' <(scontrol show job "$bjob")
report=$("${badrun[@]}" 2>&1)
status=$?
check "the rerun still fails" test "$status" -eq 1
check "only the failed shard was resubmitted" test "$(tail -n 1 "$brun/submissions" | cut -f2)" = 0
lap "failing files, twice (--wait)"

# --- A list of files, by relative paths, one of them missing: the same
# folder mirrored and the same outputs as a local run of that list.
printf '%s\n' "corpus/a/two.wav" "corpus/b c/five.wav" "corpus/none.wav" >"$work/list.txt"
(cd "$work" && "$track" "${opts[@]}" --jobs 1 --list list.txt -o local-list \
   --summary local-list.tsv >/dev/null 2>&1)
check "the local run of the list fails for the missing file" test $? -eq 1
report=$(cd "$work" && "$track" --slurm --shards 2 --wait "${opts[@]}" --list list.txt -o out-list 2>&1)
status=$?
echo "$report"
check "so does the cluster's" test "$status" -eq 1
check "the failure names it" grep -q "none.wav: no such file or folder" <<<"$report"
check "the list's outputs are the local run's" \
  diff -r "$work/local-list" "$work/out-list" -x .lagkit-slurm -x .lagkit -x lagkit-summary.tsv
check "in the mirrored tree" test -f "$work/out-list/b c/five.csv"
lap "a list of files (--wait)"

echo "Timings:"
printf '  %s\n' "${timings[@]}"
printf '  %-34s %4d s\n' "total" $((SECONDS - t_start))
if [ "$failures" -gt 0 ]; then
  echo "test_slurm: $failures failures"
  exit 1
fi
echo "test_slurm: all passed"
