#!/usr/bin/env bash
# The tracker against its peers in time, on the same recorded speech (Debian's
# English Asterisk prompts one after another, resampled by sox), the same hop
# (5 ms) and range (60-600 Hz), at each length and rate:
#   lagkit    lk_track timed around the call on samples in memory
#             (lagkit_bench_track; and lagkit_track in Octave, by tic/toc)
#   Praat     To Pitch (ac), timed by its stopwatch in praat --run
#   RAPT, SWIPE'  SPTK's pitch -a 0 and -a 1, and yinfft, aubiopitch -p yinfft:
#             process time (user + system) less that of a run on the
#             recording's first 0.1 s, which leaves the time of the rest
# The tools take turns run by run on one core (taskset), and each keeps the
# best of its runs; then the longest recording with all cores for lagkit and
# Praat. Prints the machine, its load, one table in ms per second of audio,
# and the three speed targets, each met or short by a stated factor; then,
# where perf can sample, what each stage of lk_track costs (the shares of
# perf's samples of the first call on the longest recording, one core, by
# the core's source file, one file a stage, applied to the table's time).
# Usage: bench/track/bench_track.sh [--core N] [--reps N] [--lengths "1 10 60 600"]
#                                   [--rates "16000 44100"] [--no-octave] [--no-stages]
# Environment: BUILD (the build folder, default build), OCTAVE (the command).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
octave=${OCTAVE:-octave-cli --norc --no-history --quiet}
core=""
reps=3
lengths="1 10 60 600"
rates="16000 44100"
use_octave=1
use_stages=1
while [ $# -gt 0 ]; do
  case "$1" in
    --core) core=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --lengths) lengths=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --no-octave) use_octave=0; shift ;;
    --no-stages) use_stages=0; shift ;;
    *) echo "bench_track.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$core$reps${lengths// /}${rates// /}" in
  *[!0-9]*) echo "bench_track.sh: --core, --reps, --lengths and --rates take whole numbers" >&2; exit 2 ;;
esac
[ -n "$lengths" ] && [ -n "$rates" ] && [ "$reps" -ge 1 ] ||
  { echo "bench_track.sh: --reps is at least 1; --lengths and --rates are not empty" >&2; exit 2; }
command -v sox >/dev/null || { echo "bench_track.sh: sox is not installed (scripts/deps.sh bench-track)" >&2; exit 1; }
prompts=""
for d in /usr/share/asterisk/sounds/en_US_f_Allison /usr/share/asterisk/sounds/en; do
  if [ -d "$d" ] && compgen -G "$d/*.wav" >/dev/null; then prompts=$d; break; fi
done
[ -n "$prompts" ] || { echo "bench_track.sh: no Asterisk prompts (scripts/deps.sh bench-track)" >&2; exit 1; }

# The tools present; an absent peer has no column.
driver=$build/bench/track/lagkit_bench_track
have_lagkit=0; [ -x "$driver" ] && have_lagkit=1
have_praat=0; command -v praat >/dev/null && have_praat=1
sptk_bin=""; command -v sptk >/dev/null && sptk_bin=$(sptk path 2>/dev/null || true)
have_sptk=0; [ -n "$sptk_bin" ] && [ -x "$sptk_bin/pitch" ] && have_sptk=1
have_aubio=0; command -v aubiopitch >/dev/null && have_aubio=1
[ "$use_octave" = 1 ] && ! command -v ${octave%% *} >/dev/null && use_octave=0
[ "$have_lagkit" = 1 ] || [ "$use_octave" = 1 ] ||
  { echo "bench_track.sh: neither $driver nor Octave to time lagkit with" >&2; exit 1; }

# The core to pin to: the one that was idlest over the last second, unless named.
allowed=$(taskset -pc $$ | sed 's/.*: //')
if [ -z "$core" ]; then
  snap() { grep -E '^cpu[0-9]+ ' /proc/stat | awk '{print substr($1, 4), $5 + $6}'; }
  a=$(snap); sleep 1; b=$(snap)
  core=$(join <(echo "$a") <(echo "$b") | awk -v ok="$allowed" '
    BEGIN { n = split(ok, r, ","); for (i = 1; i <= n; i++) { m = split(r[i], e, "-"); for (c = e[1]; c <= e[m]; c++) use[c] = 1 } }
    use[$1] && $3 - $2 >= best { best = $3 - $2; pick = $1 } END { print pick }')
fi
pin="taskset -c $core"
ncores=$(nproc)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
longest=0
for len in $lengths; do [ "$len" -gt "$longest" ] && longest=$len; done

# The recording: every prompt in name order, repeated until it lasts the
# longest length, at each rate (16-bit WAV for Praat and aubio, the same
# samples as raw floats for SPTK and lagkit_bench_track); shorter lengths are
# its beginning. The tiny file is its first 0.1 s.
mapfile -t files < <(ls "$prompts"/*.wav | LC_ALL=C sort)
sox "${files[@]}" -b 16 "$tmp/all.wav"
total=$(soxi -D "$tmp/all.wav")
times=$(awk -v t="$total" -v l="$longest" 'BEGIN { n = int(l / t); print (n * t >= l) ? n - 1 : n }')
for fs in $rates; do
  sox "$tmp/all.wav" -b 16 "$tmp/rec_$fs.wav" repeat "$times" rate -v "$fs" norm -1 trim 0 "$longest"
  for len in $lengths tiny; do
    base="$tmp/speech_${fs}_$len"
    if [ "$len" = tiny ]; then cut="trim 0 0.1"; else cut="trim 0 $len"; fi
    sox "$tmp/rec_$fs.wav" "$base.wav" $cut
    sox "$base.wav" -t raw -e floating-point -b 32 "$base.f32"
  done
done

# Each runner prints the seconds of one run, or fails. Process time is the
# child's user + system time as wait4 reports it (to the microsecond).
process_s() {
  python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    out = os.open(os.devnull, os.O_WRONLY)
    os.dup2(out, 1)
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, status, use = os.wait4(pid, 0)
if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0:
    print("%.6f" % (use.ru_utime + use.ru_stime))
else:
    sys.exit("%s failed" % sys.argv[1])
' "$@" 2>"$tmp/err" || { cat "$tmp/err" >&2; return 1; }
}
hop_of() { awk -v fs="$1" 'BEGIN { printf "%d", fs * 0.005 + 0.5 }'; }
# yinfft's window: the smallest power of two holding two periods of 60 Hz.
buf_of() { awk -v fs="$1" 'BEGIN { b = 1; while (b < 2 * fs / 60) b *= 2; print b }'; }
run_praat() { $1 praat --run "$here/bench_track.praat" "$2.wav" 1 0.005 60 600 | awk 'NF { print $1 }'; }
run_rapt() { process_s $1 "$sptk_bin/pitch" -a 0 -s "$(awk -v f="$3" 'BEGIN { print f / 1000 }')" -p "$(hop_of "$3")" -L 60 -H 600 -o 1 "$2.f32"; }
run_swipe() { process_s $1 "$sptk_bin/pitch" -a 1 -s "$(awk -v f="$3" 'BEGIN { print f / 1000 }')" -p "$(hop_of "$3")" -L 60 -H 600 -o 1 "$2.f32"; }
run_yinfft() { process_s $1 aubiopitch -i "$2.wav" -p yinfft -B "$(buf_of "$3")" -H "$(hop_of "$3")"; }
# lagkit: two calls in one process, the first (as every peer's run, in a new
# process) and the second (its memory already the process's); the wall time
# of each, then the process time of the first.
run_lagkit() { $1 "$driver" "$2.f32" "$3" "$4" 2 | awk '{ w = w $1 " " } NR == 1 { c = $2 } END { print w c }'; }
# lagkit_track in Octave: the compiled gateway where the build has one (its
# folder last added, so first on the path), else the toolbox's.
octave_path="addpath('$root/toolbox'); addpath('$here'); addpath('$build/octave');"
run_octave() {
  $1 $octave --eval "$octave_path bench_track_lagkit('$2.wav', 1)" | grep -E '^[0-9.]+ *$'
}
octave_kind=""
if [ "$use_octave" = 1 ]; then
  case $($octave --eval "$octave_path disp(exist('lagkit_track'))" 2>/dev/null | grep -E '^[0-9]+$') in
    3) octave_kind="gateway" ;;
    2) octave_kind=".m" ;;
    *) use_octave=0 ;;
  esac
fi

tools=()
[ "$have_lagkit" = 1 ] && tools+=(lagkit)
[ "$use_octave" = 1 ] && tools+=(octave)
[ "$have_praat" = 1 ] && tools+=(praat)
[ "$have_sptk" = 1 ] && tools+=(rapt swipe)
[ "$have_aubio" = 1 ] && tools+=(yinfft)

# results: "tool rate length cores seconds", one line a run.
results=$tmp/results
: >"$results"
one_run() { # tool pin rate length threads cores
  local base="$tmp/speech_$3_$4" s
  case "$1" in
    lagkit) set -- "$@" $(run_lagkit "$2" "$base" "$3" "$5")
       s=$7; echo "lagkit2 $3 $4 $6 $8" >>"$results"
       # Process time, as the peers timed that way have it: one core only.
       [ "$6" = 1 ] && echo "lagkitcpu $3 $4 $6 $9" >>"$results" ;;
    octave) s=$(run_octave "$2" "$base") ;;
    *) s=$(run_$1 "$2" "$base" "$3") ;;
  esac
  [ -n "$s" ] || { echo "bench_track.sh: $1 gave no time at $3 Hz, $4 s" >&2; return 1; }
  echo "$1 $3 $4 $6 $s" >>"$results"
  # The peers timed by process time: runs on the tiny file right after,
  # three, as their start-up varies most.
  case "$1" in
    rapt|swipe|yinfft)
      for k in 1 2 3; do
        s=$(run_$1 "$2" "$tmp/speech_$3_tiny" "$3")
        echo "$1-tiny $3 $4 $6 $s" >>"$results"
      done ;;
  esac
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for fs in $rates; do
  for len in $lengths; do
    echo "bench_track.sh: $fs Hz, $len s, cpu $core" >&2
    # Short recordings are cheap and their times noisy: three times the runs.
    n=$reps; [ "$len" -lt 60 ] && n=$((3 * reps))
    for r in $(seq "$n"); do
      for tool in "${tools[@]}"; do one_run "$tool" "$pin" "$fs" "$len" 1 1; done
    done
  done
done
for fs in $rates; do
  echo "bench_track.sh: $fs Hz, $longest s, all $ncores cores" >&2
  for r in $(seq "$reps"); do
    for tool in "${tools[@]}"; do
      case "$tool" in lagkit|octave|praat) one_run "$tool" "" "$fs" "$longest" "$ncores" all ;; esac
    done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/.*: //')
flags=$(grep -m1 '^flags' /proc/cpuinfo)
avx512=no; [[ " $flags " == *" avx512f "* ]] && avx512=yes
avx2=no; [[ " $flags " == *" avx2 "* ]] && avx2=yes
echo "Machine: $model, $ncores cores, AVX2 $avx2, AVX-512 $avx512"
echo "Load average (1, 5, 15 min): $load_before before, $load_after after"
echo "Recording: $(basename "$prompts") prompts in name order, resampled by sox (16-bit);"
echo "hop 5 ms ($(for fs in $rates; do printf '%s samples at %s Hz; ' "$(hop_of "$fs")" "$fs"; done)SPTK and aubio take whole samples),"
echo "range 60-600 Hz (yinfft has no range: window of 2 periods of 60 Hz, $(for fs in $rates; do printf '%s ' "$(buf_of "$fs")"; done)samples)."
echo "Best of $reps runs ($((3 * reps)) below 60 s), tools taking turns; one core = cpu $core by taskset (Praat starts a thread"
echo "per processor; pinned, they share that core); all cores: lagkit $ncores threads, Praat its own."
echo "Process time of SPTK and aubio: less a run on 0.1 s, and scaled by length / (length - 0.1 s);"
echo "their start-up varies (aubio's by 0.1-0.4 s), so short figures are rough (\"start-up\": none left)."
[ "$have_lagkit" = 1 ] || echo "lagkit: no compiled core in this build ($driver absent); lagkit_track in Octave stands in."
[ "$use_octave" = 1 ] && echo "lagkit_track in Octave: tic/toc around the call after a call on 0.1 s; its $octave_kind file."
echo
cols="${tools[*]}"; cols=${cols/lagkit/lagkit lagkit2 lagkitcpu}
awk -v tools="$cols" -v rates="$rates" -v lengths="$lengths" -v longest="$longest" -v ncores="$ncores" \
    -v compiled="$have_lagkit" -v okind="$octave_kind" -v tiny=0.1 '
  { k = $1 " " $2 " " $3 " " $4; if (!(k in best) || $5 < best[k]) best[k] = $5 }
  # Seconds of the tool at a rate, length and core count; -1 when not run.
  # (For the peers timed by process time, that of len - tiny seconds scaled
  # to len: what the run on the tiny file leaves; -2 when nothing is left,
  # the analysis hidden by how much the start-up varies.)
  function sec(t, fs, len, c,   k, tk, d) {
    k = t " " fs " " len " " c; if (!(k in best)) return -1
    if (t == "rapt" || t == "swipe" || t == "yinfft") {
      tk = t "-tiny " fs " " len " " c; d = best[k] - best[tk]
      return d > 0 ? d * len / (len - tiny) : -2
    }
    return best[k]
  }
  function cell(s, len) { return s == -2 ? "start-up" : s < 0 ? "—" : sprintf("%.2f", 1000 * s / len) }
  function ratio(a, b) { return (a < 0 || b <= 0) ? "—" : sprintf("%.1f×", a / b) }
  function row(fs, len, c,   i, line, lk, lc) {
    lk = sec(me, fs, len, c)
    lc = sec(mecpu, fs, len, c)
    line = sprintf("| %s | %.1f kHz | %d s |", c == "1" ? "1" : "all " ncores, fs / 1000, len)
    for (i = 1; i <= nt; i++) line = line " " cell(sec(t[i], fs, len, c), len) " |"
    line = line " " ratio(sec("praat", fs, len, c), lk) " | " ratio(sec("yinfft", fs, len, c), lc) " |"
    print line
  }
  # A target: the worst ratio found against the factor wanted.
  function target(text, worst, where, want) {
    if (worst < 0) { printf "- %s: not measured\n", text; return }
    if (worst >= want) printf "- %s: met (%.1f×, least at %s)\n", text, worst, where
    else printf "- %s: short by %.1f× (%.1f× of %d×, least at %s)\n", text, want / worst, worst, want, where
  }
  END {
    nt = split(tools, t, " "); split(rates, fss, " "); nl = split(lengths, lens, " ")
    me = compiled ? "lagkit" : "octave"
    # Against the peers timed by process time, the process time of lagkit.
    mecpu = compiled ? "lagkitcpu" : "octave"
    names["lagkit"] = "lagkit"; names["lagkit2"] = "lagkit, 2nd call"; names["lagkitcpu"] = "lagkit, process time"; names["octave"] = "lagkit in Octave (" okind ")"; names["praat"] = "Praat (ac)"
    names["rapt"] = "SPTK RAPT"; names["swipe"] = "SPTK SWIPE\047"; names["yinfft"] = "aubio yinfft"
    head = "| cores | rate | length |"; rule = "|---|---|--:|"
    for (i = 1; i <= nt; i++) { head = head " " names[t[i]] " |"; rule = rule "--:|" }
    print "ms per second of audio (lower is faster); ratios are the peer\047s time over " names[me] "\047s"
    print "(yinfft\047s over " names[mecpu] ")"
    print head " Praat / " names[me] " | yinfft / " names[mecpu] " |"; print rule "--:|--:|"
    for (i = 1; i <= length(fss); i++) for (j = 1; j <= nl; j++) row(fss[i], lens[j], "1")
    for (i = 1; i <= length(fss); i++) row(fss[i], longest, "all")
    print ""
    print "Targets (" names[me] "):"
    w = -1; where = ""
    for (i = 1; i <= length(fss); i++) for (j = 1; j <= nl; j++) {
      p = sec("praat", fss[i], lens[j], "1"); l = sec(me, fss[i], lens[j], "1")
      if (p >= 0 && l > 0 && (w < 0 || p / l < w)) { w = p / l; where = sprintf("%.1f kHz, %d s", fss[i] / 1000, lens[j]) }
    }
    target("at least 10× Praat per core, every length and rate", w, where, 10)
    for (i = 1; i <= length(fss); i++) {
      a = sec("yinfft", fss[i], longest, "1"); l = sec(mecpu, fss[i], longest, "1")
      target(sprintf("at least 2× aubio yinfft, %.1f kHz, %d s", fss[i] / 1000, longest),
             (a >= 0 && l > 0) ? a / l : -1, sprintf("%.1f kHz", fss[i] / 1000), 2)
    }
    w = -1; where = ""
    for (i = 1; i <= length(fss); i++) {
      p = sec("praat", fss[i], longest, "all"); l = sec(me, fss[i], longest, "all")
      if (p >= 0 && l > 0 && (w < 0 || p / l < w)) { w = p / l; where = sprintf("%.1f kHz, %d s", fss[i] / 1000, longest) }
    }
    target("at least 3× Praat\047s wall time on all cores", w, where, 3)
  }' "$results"

# The stages: perf samples lk_track alone (the driver switches it on and off
# around the call), each sample goes to the core's source file that defines
# its function (libc, libm and the kernel apart), and the shares divide the
# best single-core time of the table.
lib=$(find "$build" -name liblagkit_core.a 2>/dev/null | head -1)
if [ "$use_stages" = 1 ] && [ "$have_lagkit" = 1 ] && [ -n "$lib" ] && command -v perf >/dev/null &&
   perf stat -e task-clock true >/dev/null 2>&1; then
  nm --defined-only "$lib" | awk '/\.o:$/ { f = $1; sub(/\.(cpp|c)\.o:$/, "", f); next }
    NF == 3 && $2 ~ /^[TtWw]$/ && !($3 in seen) { seen[$3] = 1; print $3, f }' >"$tmp/symbols"
  mkfifo "$tmp/ctl" "$tmp/ack"
  for fs in $rates; do
    echo "bench_track.sh: the stages at $fs Hz, $longest s, cpu $core" >&2
    LAGKIT_PERF_CTL=$tmp/ctl LAGKIT_PERF_ACK=$tmp/ack $pin perf record -q -F 4000 -D -1 \
      --control "fifo:$tmp/ctl,$tmp/ack" -o "$tmp/perf_$fs.data" \
      "$driver" "$tmp/speech_${fs}_$longest.f32" "$fs" 1 1 >/dev/null 2>&1
    best=$(awk -v fs="$fs" -v len="$longest" '$1 == "lagkit" && $2 == fs && $3 == len && $4 == 1 &&
                                              (b == "" || $5 < b) { b = $5 } END { print b }' "$results")
    perf report -i "$tmp/perf_$fs.data" --stdio -q --no-demangle --sort dso,sym -t '|' 2>/dev/null |
      awk -F'|' -v fs="$fs" -v best="$best" -v len="$longest" '
        NR == FNR { split($0, a, " "); file[a[1]] = a[2]; next }
        {
          pct = $1 + 0; dso = $2; gsub(/ /, "", dso); sym = $3; sub(/^ *\[.\] */, "", sym); sub(/ *$/, "", sym)
          if (sym in file) stage = file[sym]
          else if (dso ~ /kernel/) stage = "kernel (memory first touched, mapped, freed)"
          else if (dso ~ /^libc/) stage = "libc (memset, memmove, malloc, free)"
          else if (dso ~ /^libm/) stage = "libm (log2, round, ...)"
          else stage = "other"
          print fs, stage, 10 * pct * best / len
        }' "$tmp/symbols" - >>"$tmp/stages"
  done
  echo
  echo "lagkit per stage: ms per second of audio, by the core's source file ($longest s, one core,"
  echo "the first call; the shares of perf's samples at 4 kHz applied to the table's time)"
  awk -v rates="$rates" '
    { fs = $1; v = $NF; $1 = ""; $NF = ""; st = $0; gsub(/^ +| +$/, "", st)
      ms[fs, st] += v; tot[fs] += v; if (!(st in seen)) { seen[st] = 1; order[++n] = st } }
    END {
      nr = split(rates, r, " ")
      head = "| stage |"; rule = "|---|"
      for (i = 1; i <= nr; i++) { head = head sprintf(" %.1f kHz |", r[i] / 1000); rule = rule "--:|" }
      print head; print rule
      # Largest first, by the last rate.
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
        if (ms[r[nr], order[j]] > ms[r[nr], order[i]]) { x = order[i]; order[i] = order[j]; order[j] = x }
      for (i = 1; i <= n; i++) {
        line = "| " order[i] " |"
        for (k = 1; k <= nr; k++) line = line sprintf(" %.3f |", ms[r[k], order[i]])
        print line
      }
      line = "| all (the call) |"
      for (k = 1; k <= nr; k++) line = line sprintf(" %.3f |", tot[r[k]])
      print line
    }' "$tmp/stages"
fi
