#!/usr/bin/env bash
# lagkit-track, the compiled program, from the shell: usage and its
# messages, standard output, the formats (Praat reads its own), odd and
# non-UTF-8 names (never read as code), exit status, resuming and change
# detection, and the faults a run must not hide: a full disk, colliding
# output names, kill -KILL, SIGTERM, stale temporaries, two runs with
# different options on one folder, a folder that cannot be written.
# Usage: test_lagkit_track.sh <lagkit-track>
# Mounting tmpfs needs root: those cases are skipped (and said) without it.
set -u
cmd=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
py=/usr/bin/python3
[ -x "$py" ] || py=python3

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
    sed 's/^/  | /' out.txt err.txt | head -20 >&2
  fi
}

tone() { "$py" "$here/make_tones.py" "$@" || { echo "FAIL: cannot write $1"; exit 1; }; }

# A private tmpfs of the given size at $1, or false (not root, no mount).
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

tone tone1.wav 0.5 8000 150
tone tone2.wav 0.5 8000 220
tone stereo.wav 0.5 8000 180 2
tone long.wav 30 8000 180

# --- Usage: every wrong command exits 2 with a line naming the fault, and
# writes nothing.
run 0 --help
grep -q '^Usage: lagkit-track' out.txt || fail "--help prints no usage"
grep -q -- '--lowest' out.txt || fail "--help lists no tracker option"
run 0 --version
grep -Eq '^lagkit-track \(lagkit\) [0-9]+\.[0-9]+' out.txt || fail "--version: $(cat out.txt)"
while IFS='|' read -r args message; do
  read -ra argv <<<"$args"
  run 2 "${argv[@]}"
  grep -qF -- "$message" err.txt || fail "lagkit-track $args: no '$message' in: $(cat err.txt)"
done <<'EOF'
-o out --job 2 tone1.wav|unknown option --job; did you mean --jobs?
-o out --lowst 60 tone1.wav|did you mean --lowest?
-o out --format xml tone1.wav|--format should be one of csv, tsv, pitchtier, json, praat-pitch
-o out --jobs 0 tone1.wav|--jobs should be a whole number
-o out -x 1 tone1.wav|unknown option -x
-o out --quiet=1 tone1.wav|--quiet takes no value
-o out tone1.wav --lowest|--lowest needs a value
-o out --lowest low tone1.wav|--lowest should be a number
-o out --unvoiced zero tone1.wav|--unvoiced should be empty or nan
-o out --shard 2 tone1.wav|--shard should be K/N
-o out --shard 3/2 tone1.wav|--shard should be K/N
-o out|no recordings
tone1.wav tone2.wav|no output folder
-o out --wait tone1.wav|--wait goes with --slurm
-o - tone1.wav tone2.wav|writes one recording to standard output
EOF
run 2 -o out --lowest -5 tone1.wav
grep -q -- '--lowest' err.txt || fail "a bad tracker option is not named in shell terms: $(cat err.txt)"
[ ! -e out ] || fail "a usage error wrote the output folder"

# --- Standard output: one file, no -o or -o -, the same table as a run.
run 0 tone1.wav
cp out.txt stdout1.csv
run 0 tone1.wav -o -
cmp -s out.txt stdout1.csv || fail "-o - differs from no -o"
head -1 stdout1.csv | grep -qx 'time,f0,ap,pv' || fail "mono header: $(head -1 stdout1.csv)"
run 0 tone1.wav -o single -q
cmp -s single/tone1.csv stdout1.csv || fail "standard output differs from the file a run writes"
# Rounded by default: at most 6 decimals, f0 at most 3.
awk -F, 'NR > 1 && ($1 ~ /\.[0-9]{7}/ || $2 ~ /\.[0-9]{4}/ || $3 ~ /\.[0-9]{7}/ || $4 ~ /\.[0-9]{7}/)' stdout1.csv |
  grep -q . && fail "default numbers carry more digits than the analysis supports"
voiced=$(awk -F, 'NR > 1 && $2 != ""' stdout1.csv | wc -l)
[ "$voiced" -gt 10 ] || fail "the 150 Hz tone has only $voiced voiced frames"
# --exact: the shortest digits that read back exactly; the same frames.
run 0 tone1.wav --exact
[ "$(wc -l <out.txt)" = "$(wc -l <stdout1.csv)" ] || fail "--exact: another number of frames"
"$py" - out.txt stdout1.csv <<'EOF' || fail "--exact and the rounded table disagree beyond their rounding"
import csv, sys
exact = list(csv.reader(open(sys.argv[1])))[1:]
rounded = list(csv.reader(open(sys.argv[2])))[1:]
tol = [0.5e-6, 0.5e-3, 0.5e-6, 0.5e-6]
for a, b in zip(exact, rounded):
    for k, (x, y) in enumerate(zip(a, b)):
        if (x == '') != (y == '') or (x and abs(float(x) - float(y)) > tol[k] * (1 + 1e-9)):
            sys.exit(1)
EOF

# --- Formats: stereo gets a suffix per channel, json is valid JSON, Praat
# reads its PitchTier and Pitch files.
run 0 stereo.wav -o fmt -q
head -1 fmt/stereo.csv | grep -qx 'time,f0_1,ap_1,pv_1,f0_2,ap_2,pv_2' || fail "stereo header: $(head -1 fmt/stereo.csv)"
run 0 stereo.wav tone1.wav -o fmt -q --format tsv --unvoiced nan
head -1 fmt/tone1.tsv | grep -qx "$(printf 'time\tf0\tap\tpv')" || fail "tsv header"
grep -q 'NaN' fmt/tone1.tsv || fail "--unvoiced nan writes no NaN"
run 0 stereo.wav tone1.wav -o fmt -q --format pitchtier
[ -f fmt/stereo_1.PitchTier ] && [ -f fmt/stereo_2.PitchTier ] && [ -f fmt/tone1.PitchTier ] ||
  fail "pitchtier: one file per channel, suffixed only for several: $(ls fmt)"
run 0 stereo.wav tone1.wav -o fmt -q --format praat-pitch
run 0 stereo.wav tone1.wav -o fmt -q --format json
"$py" -c 'import json, sys
d = json.load(open(sys.argv[1]))
assert d["channels"] == 2 and len(d["f0"]) == 2 and len(d["f0"][0]) == len(d["time"]), d.keys()
assert "lowest" in d["options"]' fmt/stereo.json || fail "json: not the expected object"
if command -v praat >/dev/null 2>&1; then
  cat >praat.praat <<'EOF'
form Files
  sentence pitch fmt/tone1.Pitch
  sentence tier fmt/tone1.PitchTier
endform
p = Read from file: pitch$
n = Get number of frames
v = Count voiced frames
f = Get mean: 0, 0, "Hertz"
t = Read from file: tier$
m = Get number of points
writeInfoLine: n, " ", v, " ", m, " ", f
EOF
  praat --run praat.praat fmt/tone1.Pitch fmt/tone1.PitchTier >praat.txt 2>&1 || fail "Praat cannot read the files: $(cat praat.txt)"
  read -r n v m f <praat.txt
  frames=$(($(wc -l <stdout1.csv) - 1))
  [ "$n" = "$frames" ] || fail "Praat reads $n frames, the table has $frames"
  [ "$v" = "$voiced" ] && [ "$m" = "$voiced" ] || fail "Praat's voiced frames $v and points $m, lagkit's $voiced"
  awk -v f="$f" 'BEGIN { exit !(f > 140 && f < 160) }' || fail "Praat's mean f0 of the 150 Hz tone: $f"
else
  echo "skipped: Praat is not installed (the Pitch file is not read back)"
fi

# --- Odd names, through a folder, as arguments and through a list with a
# byte-order mark and CRLF lines; a name that is not UTF-8.
mkdir in
latin1=$(printf 'caf\xe9.wav')
names=("a b.wav" "it's.wav" 'semi;colon.wav' '$(touch PWNED).wav' 'back`touch PWNED`.wav'
       '-dash.wav' 'quote"d.wav' "$(printf 'new\nline.wav')" '%s %d.wav' "$latin1")
for n in "${names[@]}"; do cp tone1.wav "in/$n"; done
run 0 in -o out1 --jobs 2 -q
for n in "${names[@]}"; do
  [ -f "out1/${n%.wav}.csv" ] || fail "no output for '$n' (folder)"
done
run 0 -o out2 --root "$work/in" -q -- "${names[@]/#/in/}"
for n in "${names[@]}"; do
  cmp -s "out1/${n%.wav}.csv" "out2/${n%.wav}.csv" || fail "'$n': outputs differ"
done
printf '\xef\xbb\xbf%s\r\n%s\r\n\r\n%s\n' "$work/in/a b.wav" "in/-dash.wav" "in/$latin1" >list.txt
run 0 --list list.txt -o out3 --summary "$work/shard 1.tsv" -q
[ -f "out3/a b.csv" ] && [ -f "out3/-dash.csv" ] && [ -f "out3/${latin1%.wav}.csv" ] ||
  fail "--list with a byte-order mark: outputs missing: $(ls out3)"
[ "$(wc -l <"shard 1.tsv")" = 4 ] || fail "--summary: expected a header and 3 lines"
grep -qF "$work/in/$latin1" "shard 1.tsv" || fail "the summary does not hold the name's bytes"
for k in 1 2; do run 0 in -o out8 --shard "$k/2" --summary "part$k.tsv" -q; done
[ "$(cat part1.tsv part2.tsv | grep -c '^done')" = "${#names[@]}" ] || fail "--shard: each recording once"
[ -z "$(find "$work" -name PWNED)" ] || fail "a name was run as code"

# --- Bad files and exit status.
mkdir corpus corpus/sub
cp tone1.wav corpus/one.wav
cp tone2.wav corpus/sub/two.wav
echo "not audio" >corpus/sub/bad.wav
run 1 corpus -o out5 -q
grep -q "^lagkit-track: $work/corpus/sub/bad.wav: cannot read" err.txt || fail "the bad file is not named on stderr"
[ "$(grep -c '^lagkit-track: ' err.txt)" = 1 ] || fail "stderr: one line per failure expected"
grep -q '2 done, 0 skipped, 1 failed' out.txt || fail "first run: counts: $(cat out.txt)"
rm corpus/sub/bad.wav

# --- Resuming, and every change seen: options, the recording's bytes
# whatever its times, an output altered or removed. A recording only
# touched (same bytes) stays current.
run 0 corpus -o out5 -q
grep -q '0 done, 2 skipped, 0 failed' out.txt || fail "second run does not skip: $(cat out.txt)"
[ "$(find out5 -path out5/.lagkit -prune -o -type f -print | wc -l)" = 3 ] ||
  fail "files beside the outputs and the summary: $(find out5 -path out5/.lagkit -prune -o -type f -print)"
run 0 corpus -o out5 -q --lowest 60
grep -q '2 done, 0 skipped' out.txt || fail "other options do not track again"
touch corpus/one.wav
run 0 corpus -o out5 -q --lowest=60
grep -q '0 done, 2 skipped' out.txt || fail "a touched recording (same bytes) is tracked again"
cp -p corpus/one.wav stamp.wav
cp tone2.wav corpus/one.wav            # same size, other samples
touch -r stamp.wav corpus/one.wav      # and the very same modification time
run 0 corpus -o out5 -q --lowest=60
grep -q '1 done, 1 skipped' out.txt || fail "a recording changed at the same time and size is skipped: $(cat out.txt)"
cmp -s out5/one.csv <("$cmd" corpus/one.wav --lowest 60) || fail "the changed recording's output is stale"
printf '0.1,1,1,1\n' >>out5/sub/two.csv
touch -r out5/one.csv out5/sub/two.csv
run 0 corpus -o out5 -q --lowest=60
grep -q '1 done, 1 skipped' out.txt || fail "an altered output is taken as current: $(cat out.txt)"
rm out5/one.csv
run 0 corpus -o out5 -q --lowest=60
grep -q '1 done, 1 skipped' out.txt || fail "a removed output is not made again"

# --- Collisions: every output name checked before anything is written.
mkdir clash
cp stereo.wav clash/a.wav
cp tone1.wav clash/a_1.wav
run 2 clash -o out9 --format pitchtier
grep -qF "$work/clash/a.wav and $work/clash/a_1.wav would both be written to $work/out9/a_1.PitchTier" err.txt ||
  fail "a collision does not name both recordings: $(cat err.txt)"
[ ! -e out9 ] || fail "a collision wrote something"
run 0 clash -o out9 --format csv -q
mkdir clash2
cp tone1.wav clash2/lagkit-summary.wav
run 2 clash2 -o out10 --format tsv
grep -q "the summary's name" err.txt || fail "an output over the summary is not refused: $(cat err.txt)"
cp tone1.wav clash2/x.wav && cp tone1.wav clash2/x.flac
run 2 clash2/x.wav clash2/x.flac -o out10
grep -q "would both be written to" err.txt || fail "x.wav and x.flac: $(cat err.txt)"

# --- A full disk: the outputs that fit are whole, every other recording
# failed with its reason, nothing half-written anywhere, exit status 1.
mkdir many
for i in $(seq 40); do cp long.wav "many/t$i.wav"; done
run 0 many -o ref -j 1 -q
if mount_tmpfs full 900k; then
  run 1 many -o full --jobs 4 -q
  grep -q "No space left on device" err.txt || fail "full disk: no reason given: $(head -3 err.txt)"
  whole=0
  for f in full/*.csv; do
    [ -e "$f" ] || continue
    cmp -s "$f" "ref/${f#full/}" || fail "full disk: $f is not whole"
    whole=$((whole + 1))
  done
  failed=$(sed -n 's/.* done, [0-9]* skipped, \([0-9]*\) failed.*/\1/p' out.txt)
  [ $((whole + ${failed:-0})) = 40 ] || fail "full disk: $whole whole outputs and ${failed:-?} failures of 40"
  [ "$failed" -gt 0 ] || fail "full disk: the disk never filled"
  [ -z "$(find full -name '*.part')" ] || fail "full disk: temporaries left: $(find full -name '*.part')"
  # Room again: the rerun finishes the run.
  umount full && mounts=()
else
  echo "skipped: tmpfs cannot be mounted here (full disk, read-only folder)"
fi

# --- A folder that cannot be written: said before any tracking.
if mount_tmpfs ro 1M && mkdir ro/out && mount -o remount,ro ro; then
  run 2 many -o ro/out
  grep -q "Read-only file system" err.txt || fail "read-only folder: $(cat err.txt)"
  grep -q "done" out.txt && fail "read-only folder: a run was reported"
  umount ro && mounts=()
fi
run 2 many -o /proc/lagkit-out
grep -q "cannot create" err.txt || fail "a folder that cannot be made: $(cat err.txt)"

# --- kill -KILL: one process, nothing goes on writing; outputs whole.
"$cmd" many -o cut -j 2 -q >/dev/null 2>&1 &
pid=$!
for i in $(seq 1500); do
  [ -z "$(find cut -name '*.csv' 2>/dev/null | head -1)" ] || break
  sleep 0.01
done
[ -z "$(ps -o pid= --ppid "$pid")" ] || fail "lagkit-track started other processes"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
before=$(find cut -name '*.csv' | sort)
sleep 1
[ "$(find cut -name '*.csv' | sort)" = "$before" ] || fail "outputs appeared after kill -KILL"
n=$(printf '%s\n' "$before" | grep -c .)
[ "$n" -ge 1 ] && [ "$n" -lt 40 ] || fail "killed run: $n outputs; the kill was meant to come mid-run"
for f in $before; do cmp -s "$f" "ref/${f#cut/}" || fail "killed run: $f is not whole"; done
left=$(find cut -name '*.part' | wc -l)
# The next run removes what the killed one left, and finishes.
run 0 many -o cut -j 2 -q
[ -z "$(find cut -name '*.part')" ] || fail "the rerun left the killed run's $left temporaries"
for f in ref/*.csv; do cmp -s "$f" "cut/${f#ref/}" || fail "resumed run: ${f#ref/} differs"; done
grep -q "skipped" out.txt || fail "resumed run: nothing skipped"

# --- SIGTERM and SIGINT: temporaries removed at once, status of the signal.
for sig in TERM INT; do
  rm -rf sig
  "$cmd" many -o sig -j 4 -q >/dev/null 2>&1 &
  pid=$!
  for i in $(seq 1500); do
    [ -z "$(find sig -name '*.csv' 2>/dev/null | head -1)" ] || break
    sleep 0.01
  done
  kill -"$sig" "$pid"
  wait "$pid"
  st=$?
  want=$((128 + $(kill -l "$sig")))
  [ "$st" = "$want" ] || fail "SIG$sig: status $st, expected $want"
  [ -z "$(find sig -name '*.part')" ] || fail "SIG$sig left temporaries"
done

# --- Two runs with different options on one folder, at once: whatever
# they leave, a rerun with either options gives that option's outputs.
"$cmd" many -o ref60 -q --lowest 60 >/dev/null 2>&1
for trial in 1 2 3; do
  rm -rf both
  "$cmd" many -o both -q -j 2 --lowest 60 >/dev/null 2>&1 &
  a=$!
  "$cmd" many -o both -q -j 2 >/dev/null 2>&1 &
  b=$!
  wait "$a" "$b"
  run 0 many -o both -q --lowest 60
  for f in ref60/*.csv; do
    cmp -s "$f" "both/${f#ref60/}" || { fail "trial $trial: ${f#ref60/} is not the --lowest 60 output after a rerun"; break; }
  done
done

if [ "$failures" -gt 0 ]; then
  echo "test_lagkit_track.sh: $failures failed"
  exit 1
fi
echo "test_lagkit_track.sh: all passed"
