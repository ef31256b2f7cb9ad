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
#   3. lagkit-track with 1, 2, 4, ... every core on the folder: wall time,
#      speed-up and efficiency per core (speed-up / jobs). Beside them, in
#      the same row: the same work as N separate processes (lagkit-track
#      --jobs 1, each on every Nth recording, all at once), which gives the
#      machine's own speed-up at N cores for this work, and N copies of a
#      CPU-bound loop (awk arithmetic, no memory or files) against one;
#      then lagkit's efficiency against the machine's (the processes' wall
#      time / lagkit's): what the threads of one process lose that
#      separate processes would not. The load average at each row is
#      printed: on a shared machine the other users take cores too.
# Usage: bench_corpus.sh <lagkit-track> [folder]   (RUNS=9 by default;
#   SECTIONS=3 runs section 3 alone, SECTIONS=12 the first two)
# Not a test: it reports figures. Peers that are not installed are left out.
set -u
prog=$1
folder=${2:-/usr/share/asterisk/sounds/en_US_f_Allison}
[ -d "$folder" ] || folder=/usr/share/asterisk/sounds/en
[ -d "$folder" ] || { echo "bench_corpus: no recordings (install asterisk-core-sounds-en-wav)"; exit 1; }
runs=${RUNS:-9}
sections=${SECTIONS:-123}
section() { case "$sections" in *"$1"*) return 0 ;; esac; return 1; }
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
have() { command -v "$1" >/dev/null 2>&1; }
now() { date +%s.%N; }
best() { sort -g | head -1; }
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
if section 1; then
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
fi

if section 2; then
echo
total=$("$prog" "$folder" -o "$work/probe" -q | sed -n 's/.*; \([0-9.]*\) s of audio.*/\1/p')
echo "2. The folder on one core: ${#files[@]} recordings, $(echo "$total / 60" | bc -l | xargs printf '%.1f') min of audio (s, better of two)"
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
fi

section 3 || exit 0
echo
echo "3. lagkit-track on every core: wall time (better of two), speed-up, efficiency per core;"
echo "   the machine's speed-up at as many cores: the same work as that many processes at once,"
echo "   and copies of a CPU-bound loop; lagkit's efficiency against the processes"
# The same work as n separate processes: each lagkit-track --jobs 1 on
# every nth recording, all at once.
processes() {
  local n=$1 i a b
  rm -rf "$work/m"
  a=$(now)
  for i in $(seq 0 $((n - 1))); do
    local mine=()
    local k
    for ((k = i; k < ${#files[@]}; k += n)); do mine+=("${files[k]}"); done
    "$prog" --jobs 1 -q --root "$folder" "${mine[@]}" -o "$work/m/$i" >/dev/null &
  done
  wait
  b=$(now)
  echo "$b - $a" | bc -l
}
# n copies of a loop of arithmetic alone, at once (about 0.5 s each alone).
cpu_loop() {
  local n=$1 i a b
  a=$(now)
  for i in $(seq "$n"); do awk 'BEGIN { s = 0; for (i = 0; i < 12000000; i++) s += i % 7; if (s < 0) print s }' & done
  wait
  b=$(now)
  echo "$b - $a" | bc -l
}
printf '   %5s %6s %8s %8s %10s %11s %9s %9s %10s\n' jobs load "wall s" speed-up efficiency "processes s" "machine's" "CPU loop" "vs machine"
n=1
while :; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  : >"$work/w"; : >"$work/p"
  for r in 1 2; do
    rm -rf "$work/o"
    a=$(now); "$prog" --jobs "$n" -q "$folder" -o "$work/o" >/dev/null; b=$(now)
    echo "$b - $a" | bc -l >>"$work/w"
    processes "$n" >>"$work/p"
  done
  w=$(best <"$work/w")
  pw=$(best <"$work/p")
  [ "$n" = 1 ] && w1=$w
  c1=$(cpu_loop 1)
  cs=$(echo "$n * $c1 / $(cpu_loop "$n")" | bc -l)
  su=$(echo "$w1 / $w" | bc -l)
  printf '   %5d %6s %8.2f %8.2f %9.0f%% %11.2f %9.2f %9.2f %9.0f%%\n' "$n" "$load" "$w" "$su" \
    "$(echo "100 * $su / $n" | bc -l)" "$pw" "$(echo "$w1 / $pw" | bc -l)" "$cs" "$(echo "100 * $pw / $w" | bc -l)"
  [ "$n" -ge "$cores" ] && break
  n=$((n * 2))
  [ "$n" -gt "$cores" ] && n=$cores
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
