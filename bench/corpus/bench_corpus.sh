#!/usr/bin/env bash
# make bench-corpus: lagkit-track beside praat --run and aubiopitch, in one
# run, on recorded speech (Debian's asterisk-core-sounds-en-wav):
#   1. one 3 s recording, whole process (start, read, track, write), the
#      median of RUNS runs of each tool, alternated run by run;
#   2. the whole folder on one core (taskset): lagkit-track --jobs 1 into a
#      fresh folder; Praat looping over the same files in one process
#      (Read from file, To Pitch (ac), 5 ms hop, 60-600 Hz, Down to
#      PitchTier, Save); aubiopitch (yinfft, 5 ms hop) in a shell loop; the
#      better of two runs each;
#   3. lagkit-track with 1, 2, 4, ... every core: wall time, speed-up and
#      efficiency per core (speed-up / jobs); beside them, measured in the
#      same row, the machine's own speed-up at that many cores, twice: N
#      copies of lagkit-track --jobs 1 on a fixed part of the folder at
#      once against one alone (the same work, as the old bench did), and N
#      copies of a CPU-bound reference loop (awk arithmetic, no memory or
#      files) against one; then lagkit's efficiency against the machine's
#      (its speed-up / the copies' speed-up): what the threads lose that
#      separate processes on this machine, at this load, would not. The
#      load average at each row is printed: on a shared machine the other
#      users' work takes cores too.
# Usage: bench_corpus.sh <lagkit-track> [folder]   (RUNS=9 by default)
# Not a test: it reports figures. Peers that are not installed are left out.
set -u
prog=$1
folder=${2:-/usr/share/asterisk/sounds/en_US_f_Allison}
[ -d "$folder" ] || folder=/usr/share/asterisk/sounds/en
[ -d "$folder" ] || { echo "bench_corpus: no recordings (install asterisk-core-sounds-en-wav)"; exit 1; }
runs=${RUNS:-9}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
have() { command -v "$1" >/dev/null 2>&1; }
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cores=$(nproc)

mapfile -t files < <(find "$folder" -name '*.wav' | LC_ALL=C sort)
cat "${files[@]}" >/dev/null           # into the page cache
# The 3 s recording: the 8 kHz 16-bit file closest to 48,000 bytes of samples.
three=$(for f in "${files[@]}"; do echo "$(( $(stat -c %s "$f") - 48044 )) $f"; done |
        awk '{ d = $1 < 0 ? -$1 : $1; print d, $2 }' | sort -n | head -1 | cut -d' ' -f2-)
seconds=$("$prog" --format json "$three" | awk -F'[:,]' '/"samples"/ { s = $2 } /"rate"/ { r = $2 } END { printf "%.2f", s / r }')

cat >"$work/one.praat" <<'EOF'
form File
  sentence file x.wav
  sentence out x.PitchTier
endform
s = Read from file: file$
p = To Pitch (ac): 0.005, 60, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 600
t = Down to PitchTier
Save as short text file: out$
EOF
cat >"$work/all.praat" <<'EOF'
form Files
  sentence list files.txt
  sentence outdir out
endform
l = Read Strings from raw text file: list$
n = Get number of strings
for i to n
  selectObject: l
  f$ = Get string: i
  s = Read from file: f$
  p = To Pitch (ac): 0.005, 60, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 600
  t = Down to PitchTier
  Save as short text file: outdir$ + "/" + string$ (i) + ".PitchTier"
  removeObject: s, p, t
endfor
EOF
printf '%s\n' "${files[@]}" >"$work/files.txt"

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $cores cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "1. One ${seconds} s recording ($(basename "$three")), whole process, median of $runs (ms)"
: >"$work/t-lagkit"; : >"$work/t-praat"; : >"$work/t-aubio"
for r in $(seq "$runs"); do
  a=$(now); "$prog" "$three" -o - >/dev/null; b=$(now)
  echo "($b - $a) * 1000" | bc -l >>"$work/t-lagkit"
  if have praat; then
    a=$(now); praat --run "$work/one.praat" "$three" "$work/x.PitchTier" >/dev/null 2>&1; b=$(now)
    echo "($b - $a) * 1000" | bc -l >>"$work/t-praat"
  fi
  if have aubiopitch; then
    a=$(now); aubiopitch -p yinfft -H 40 -i "$three" >/dev/null 2>&1; b=$(now)
    echo "($b - $a) * 1000" | bc -l >>"$work/t-aubio"
  fi
done
printf '   %-28s %8.1f\n' "lagkit-track FILE -o -" "$(median <"$work/t-lagkit")"
[ -s "$work/t-praat" ] && printf '   %-28s %8.1f\n' "praat --run (To Pitch (ac))" "$(median <"$work/t-praat")"
[ -s "$work/t-aubio" ] && printf '   %-28s %8.1f\n' "aubiopitch -p yinfft" "$(median <"$work/t-aubio")"

echo
total=$("$prog" "$folder" -o "$work/probe" -q | sed -n 's/.*; \([0-9.]*\) s of audio.*/\1/p')
echo "2. The folder on one core: ${#files[@]} recordings, $(echo "$total / 60" | bc -l | xargs printf '%.1f') min of audio (s, better of two)"
best() { sort -g | head -1; }
: >"$work/w-lagkit"; : >"$work/w-praat"; : >"$work/w-aubio"
for r in 1 2; do
  rm -rf "$work/o"
  a=$(now); taskset -c 0 "$prog" --jobs 1 -q "$folder" -o "$work/o" >/dev/null; b=$(now)
  echo "$b - $a" | bc -l >>"$work/w-lagkit"
  if have praat; then
    rm -rf "$work/p"; mkdir "$work/p"
    a=$(now); taskset -c 0 praat --run "$work/all.praat" "$work/files.txt" "$work/p" >/dev/null 2>&1; b=$(now)
    echo "$b - $a" | bc -l >>"$work/w-praat"
  fi
  if have aubiopitch; then
    a=$(now)
    taskset -c 0 bash -c 'for f in "$@"; do aubiopitch -p yinfft -H 40 -i "$f" >/dev/null 2>&1; done' _ "${files[@]}"
    b=$(now)
    echo "$b - $a" | bc -l >>"$work/w-aubio"
  fi
done
l1=$(best <"$work/w-lagkit")
printf '   %-34s %7.2f s  %7.0f x real time\n' "lagkit-track --jobs 1" "$l1" "$(echo "$total / $l1" | bc -l)"
[ -s "$work/w-praat" ] && { p=$(best <"$work/w-praat"); printf '   %-34s %7.2f s  %7.0f x real time\n' "praat --run, one process" "$p" "$(echo "$total / $p" | bc -l)"; }
[ -s "$work/w-aubio" ] && { p=$(best <"$work/w-aubio"); printf '   %-34s %7.2f s  %7.0f x real time\n' "aubiopitch, a shell loop" "$p" "$(echo "$total / $p" | bc -l)"; }
echo "   (the bash and Octave lagkit-track of before: 8.75-9.10 s on this corpus, one core)"

echo
echo "3. lagkit-track on every core: wall time (better of two), speed-up, efficiency per core;"
echo "   the machine's own speed-up at as many cores (copies of one single-threaded run at once,"
echo "   and copies of a CPU-bound loop), and lagkit's efficiency against the machine's"
# The machine's own figure: N copies of lagkit-track --jobs 1 on a fixed
# eighth of the folder, at once, against one.
part=("${files[@]:0:$(( ${#files[@]} / 8 ))}")
machine() {
  local n=$1 i a b
  rm -rf "$work/m"
  a=$(now)
  for i in $(seq "$n"); do "$prog" --jobs 1 -q "${part[@]}" -o "$work/m/$i" >/dev/null & done
  wait
  b=$(now)
  echo "$b - $a" | bc -l
}
# N copies of a loop of arithmetic alone, at once (about 0.5 s each alone).
cpu_loop() {
  local n=$1 i a b
  a=$(now)
  for i in $(seq "$n"); do awk 'BEGIN { s = 0; for (i = 0; i < 12000000; i++) s += i % 7; if (s < 0) print s }' & done
  wait
  b=$(now)
  echo "$b - $a" | bc -l
}
m1=$(machine 1)
c1=$(cpu_loop 1)
printf '   %5s %7s %9s %9s %11s %11s %11s %11s\n' jobs load "wall s" speed-up efficiency "copies'" "CPU loop's" "vs copies"
n=1
while :; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  : >"$work/w"
  for r in 1 2; do
    rm -rf "$work/o"
    a=$(now); "$prog" --jobs "$n" -q "$folder" -o "$work/o" >/dev/null; b=$(now)
    echo "$b - $a" | bc -l >>"$work/w"
  done
  w=$(best <"$work/w")
  [ "$n" = 1 ] && w1=$w
  mn=$(machine "$n")
  ms=$(echo "$n * $m1 / $mn" | bc -l)
  cs=$(echo "$n * $c1 / $(cpu_loop "$n")" | bc -l)
  su=$(echo "$w1 / $w" | bc -l)
  printf '   %5d %7s %9.2f %9.2f %10.0f%% %11.2f %11.2f %10.0f%%\n' "$n" "$load" "$w" "$su" \
    "$(echo "100 * $su / $n" | bc -l)" "$ms" "$cs" "$(echo "100 * $su / $ms" | bc -l)"
  [ "$n" -ge "$cores" ] && break
  n=$((n * 2))
  [ "$n" -gt "$cores" ] && n=$cores
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
