#!/usr/bin/env bash
# lagkit_track against Praat's To Pitch (ac) on the same 44.1 kHz speech-like
# recordings: both confined to one core at each length, then the longest with
# all cores for both. Medians of REPS runs; prints a table.
# Usage: bench/track/bench_track.sh [--core N] [--reps N] [--lengths "1 10 60 600"]
# Environment: BUILD (the build folder, default build), OCTAVE (the command).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
octave=${OCTAVE:-octave-cli --norc --no-history --quiet}
core=$(( $(nproc) - 1 ))
reps=5
lengths="1 10 60 600"
while [ $# -gt 0 ]; do
  case "$1" in
    --core) core=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --lengths) lengths=$2; shift 2 ;;
    *) echo "bench_track.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$core$reps${lengths// /}" in
  *[!0-9]*) echo "bench_track.sh: --core, --reps and --lengths take whole numbers" >&2; exit 2 ;;
esac
command -v praat >/dev/null || { echo "bench_track.sh: praat is not installed (scripts/deps.sh bench-track)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
paths="addpath('$build/octave'); addpath('$root/toolbox'); addpath('$root/tests/accuracy'); addpath('$here');"
$octave --eval "$paths bench_track_signal('$tmp', [${lengths// /,}])"

# The median of the numbers on a line, in milliseconds.
median_ms() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.1f", 1000*m}'; }
praat_ms() { $1 praat --run "$here/bench_track.praat" "$2" "$reps" 0.005 50 1000 | median_ms; }
lagkit_ms() { $1 $octave --eval "$paths bench_track_lagkit('$2', $reps)" | grep -E '^[0-9. ]+$' | median_ms; }

row() {
  awk -v c="$1" -v len="$2" -v p="$3" -v l="$4" 'BEGIN {
    printf "%-12s %7d s %11.1f %11.1f %10.2f %10.2f %8.2f\n", c, len, p, l, p / len, l / len, p / l }'
}
echo "To Pitch (ac) in praat --run against lagkit_track in Octave, 44.1 kHz speech-like audio,"
echo "range 50-1000 Hz, step 5 ms; medians of $reps runs; ratio = Praat time / lagkit time"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-12s %9s %11s %11s %10s %10s %8s\n" cores length "Praat ms" "lagkit ms" "Praat ms/s" "lagkit ms/s" ratio
longest=0
for len in $lengths; do
  f="$tmp/speech_$len.wav"
  p=$(praat_ms "taskset -c $core" "$f")
  l=$(lagkit_ms "taskset -c $core" "$f")
  row "1 (cpu $core)" "$len" "$p" "$l"
  [ "$len" -gt "$longest" ] && longest=$len
done
f="$tmp/speech_$longest.wav"
p=$(praat_ms "" "$f")
l=$(lagkit_ms "" "$f")
row "all ($(nproc))" "$longest" "$p" "$l"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
