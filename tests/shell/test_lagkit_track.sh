#!/usr/bin/env bash
# lagkit-track from the shell: usage errors, odd file names (none of them
# ever read as code), exit status, resuming, formats, and an installed copy.
# Usage: test_lagkit_track.sh <source tree's bin/lagkit-track> [<installed lagkit-track>]
# LAGKIT_BUILD names the build folder for the source tree's copy.
set -u
cmd=$1
installed=${2:-}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <expected status> <args...>: runs lagkit-track, keeps out and err.
run() {
  local want=$1
  shift
  "$cmd" "$@" >out.txt 2>err.txt
  local st=$?
  if [ "$st" != "$want" ]; then
    fail "lagkit-track $*: status $st, expected $want"
    sed 's/^/  | /' out.txt err.txt >&2
  fi
}

# Two tones of 0.5 s at 8 kHz, written by Octave from fixed code.
octave-cli --norc --no-history --quiet --eval '
  t = (0:3999)'"'"' / 8000;
  audiowrite ("tone1.wav", 0.3 * sin (2 * pi * 150 * t * [1 2 3]) * [1; 0.5; 0.3], 8000);
  audiowrite ("tone2.wav", 0.3 * sin (2 * pi * 220 * t * [1 2 3]) * [1; 0.5; 0.3], 8000);' \
  >/dev/null 2>&1 || { echo "FAIL: cannot write the fixtures"; exit 1; }

# --- Usage ----------------------------------------------------------------
run 0 --help
grep -q '^Usage: lagkit-track' out.txt || fail "--help prints no usage"
for args in "tone1.wav" "-o" "-o out --format xml tone1.wav" "-o out --jobs 0 tone1.wav" \
            "-o out -x 1 tone1.wav" "-o out --quiet=1 tone1.wav" "-o out tone1.wav --lowest" \
            "-o out --unvoiced zero tone1.wav" "-o out"; do
  # shellcheck disable=SC2086
  run 2 $args
  grep -q '^lagkit-track: ' err.txt || fail "lagkit-track $args: no message on stderr"
done
[ ! -e out ] || fail "a usage error wrote the output folder"

# --- Odd names: through a folder, as arguments, and through --list --------
mkdir in
names=("a b.wav" "it's.wav" 'semi;colon.wav' '$(touch PWNED).wav' 'back`touch PWNED`.wav'
       '-dash.wav' 'quote"d.wav' "$(printf 'new\nline.wav')" '%s %d.wav' "'); system ('touch PWNED'); ('.wav")
for n in "${names[@]}"; do cp tone1.wav "in/$n"; done
run 0 in -o out1 --jobs 2 --quiet
for n in "${names[@]}"; do
  [ -f "out1/${n%.wav}.csv" ] || fail "no output for '$n' (folder)"
done
run 0 -o out2 --root "$work/in" -- "${names[@]/#/in/}"
for n in "${names[@]}"; do
  [ -f "out2/${n%.wav}.csv" ] || fail "no output for '$n' (arguments)"
  cmp -s "out1/${n%.wav}.csv" "out2/${n%.wav}.csv" || fail "'$n': outputs differ"
done
printf '%s\n' "$work/in/a b.wav" "in/-dash.wav" "in/'); system ('touch PWNED'); ('.wav" >list.txt
run 0 --list list.txt -o out3 --summary "$work/shard 1.tsv"
[ -f "out3/a b.csv" ] && [ -f "out3/-dash.csv" ] || fail "--list: outputs missing"
[ "$(wc -l <"shard 1.tsv")" = 4 ] || fail "--summary: expected a header and 3 lines"
# An option value that is Octave code is a (bad) value, nothing more.
run 2 -o out4 --lowest "75); system ('touch PWNED'); disp ((1" tone1.wav
grep -q "tracker options" err.txt || fail "a bad tracker option is not reported as one"
[ -z "$(find "$work" -name PWNED)" ] || fail "a name or value was run as code"

# --- Bad files, exit status, resuming ---------------------------------------
mkdir corpus corpus/sub
cp tone1.wav corpus/one.wav
cp tone2.wav corpus/sub/two.wav
echo "not audio" >corpus/sub/bad.wav
run 1 corpus -o out5 --quiet
grep -q "^lagkit-track: $work/corpus/sub/bad.wav: cannot read" err.txt ||
  fail "the bad file is not named on stderr"
[ "$(grep -c '^lagkit-track: ' err.txt)" = 1 ] || fail "stderr: one line per failure expected"
grep -q '2 done, 0 skipped, 1 failed' out.txt || fail "first run: counts"
rm corpus/sub/bad.wav
run 0 corpus -o out5 --quiet
grep -q '0 done, 2 skipped, 0 failed' out.txt || fail "second run does not skip"
run 0 corpus -o out5 --quiet --lowest 60
grep -q '2 done, 0 skipped' out.txt || fail "other options do not track again"
touch -d '2001-01-01 00:00' corpus/one.wav
run 0 corpus -o out5 --quiet --lowest=60
grep -q '1 done, 1 skipped' out.txt || fail "a touched recording is not tracked again"

# --- Killed mid-run: nothing half-written, nothing left running, resumed ---
mkdir many
for i in $(seq 40); do cp tone2.wav "many/t$i.wav"; done
run 0 many -o ref -j 1 --quiet
"$cmd" many -o cut -j 2 --quiet >out.txt 2>err.txt &
pid=$!
for i in $(seq 1500); do
  [ -z "$(find cut -name '*.csv' 2>/dev/null | head -1)" ] || break
  sleep 0.02
done
octave_pid=$(pgrep -P "$pid" | head -1)
kill -TERM "$pid"
wait "$pid"
st=$?
[ "$st" = 143 ] || fail "killed run: status $st, expected 143"
# (killed processes may stay zombies for a moment, until reaped)
running() { ps -eo pgid=,stat= | awk -v g="$octave_pid" '$1 == g && $2 !~ /^Z/' | grep -q .; }
[ -n "$octave_pid" ] && running && sleep 1
[ -z "$octave_pid" ] || ! running || fail "killed run: Octave or a worker still running"
done_before=$(find cut -name '*.csv' | wc -l)
[ "$done_before" -ge 1 ] && [ "$done_before" -lt 40 ] ||
  fail "killed run: $done_before outputs; the kill was meant to come mid-run"
for f in cut/*.csv; do cmp -s "$f" "ref/${f#cut/}" || fail "killed run: $f is not whole"; done
[ ! -e octave-workspace ] || fail "killed run: Octave left its workspace dump"
run 0 many -o cut -j 2 --quiet
for f in ref/*.csv; do cmp -s "$f" "cut/${f#ref/}" || fail "resumed run: ${f#ref/} differs"; done
skipped=$(sed -n 's/.* done, \([0-9]*\) skipped.*/\1/p' out.txt)
records=$(find cut -name '*.lagkit' | wc -l)
[ "$records" = 40 ] || fail "resumed run: $records records"
[ "${skipped:-0}" -ge 1 ] || fail "resumed run: nothing skipped"

# --- Formats and tracker options -------------------------------------------
run 0 corpus -o out6 --format json --lowest 75 --highest=600 --quiet
grep -q '"options": {"lowest": 75, "highest": 600}' out6/one.json ||
  fail "json: the options as given"
run 0 corpus -o out6 --format=tsv --unvoiced nan --quiet
head -1 out6/sub/two.tsv | grep -q "$(printf '^time\tf0_1\tap_1')" || fail "tsv header"
run 0 corpus -o out6 -f pitchtier -j 1 --quiet
grep -q 'Object class = "PitchTier"' out6/sub/two.PitchTier || fail "pitchtier"

# --- An installed copy finds its toolbox by itself ---------------------------
if [ -n "$installed" ]; then
  cmd=$installed
  run 0 corpus -o out7 --quiet
  cmp -s out1/a\ b.csv out7/one.csv || fail "installed: output differs from the source tree's"
fi

if [ "$failures" -gt 0 ]; then
  echo "test_lagkit_track.sh: $failures failed"
  exit 1
fi
echo "test_lagkit_track.sh: all passed"
