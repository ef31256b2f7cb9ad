#!/usr/bin/env bash
# Installs what building and testing lagkit needs and is missing, from
# Debian's packages (with sudo when not root).
# Usage: scripts/deps.sh [what...], each what one of
#   modules|demo|build|test|python|fuzz|bench|platforms|slurm|accuracy|
#   bench-track|corpus|bench-corpus (default: test); several at once are
#   installed in one apt-get run (CI: test slurm fuzz platforms).
#   modules    the Octave module files (make install, make dist)
#   demo       those, and plotting and recorded speech for the demo
#   build|test the tests too (GoogleTest, binutils' readelf, Python 3 and
#              the Python module's packages; gnuplot for the demo's test)
#   python     the Python module lagkit and its tests (numpy, pybind11, pytest)
#   accuracy, bench-track   Praat and Octave's parallel package, to compare;
#              accuracy also SPTK and the recorded prompts; bench-track
#              also SPTK, aubio, sox and the English prompts
set -euo pipefail
[ $# -gt 0 ] || set -- test

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Adds to need what mode $1 lacks.
collect() {
  local what=$1
  have_cmd cmake || need+=(cmake)
  have_cmd g++ || need+=(g++)
  have_cmd make || need+=(make)
  have_cmd octave-cli || need+=(octave)
  have_cmd mkoctfile || need+=(liboctave-dev)
  # lagkit-track and the file functions read recordings with libsndfile;
  # pkg-config finds it.
  have_pkg libsndfile1-dev || need+=(libsndfile1-dev)
  have_cmd pkg-config || need+=(pkg-config)
  if [ "$what" = build ] || [ "$what" = test ] || [ "$what" = platforms ]; then
    # The unit tests, and the check of each module file's symbol table.
    have_pkg libgtest-dev || need+=(libgtest-dev)
    have_cmd readelf || need+=(binutils)
    # The scan of the shipped .m files for Octave-only syntax.
    have_cmd python3 || need+=(python3)
  fi
  if [ "$what" = python ] || [ "$what" = test ]; then
    # The Python module (make python, pip install --no-build-isolation .) and
    # its tests, for Debian's /usr/bin/python3; python3-venv for installs into
    # a virtual environment; libsndfile (found by pkg-config) for its file
    # functions; matplotlib for the example.
    for p in python3-dev python3-numpy python3-pybind11 pybind11-dev python3-pytest \
             python3-setuptools python3-wheel python3-pip python3-venv \
             pkg-config libsndfile1-dev python3-matplotlib; do
      have_pkg "$p" || need+=("$p")
    done
  fi
  if [ "$what" = fuzz ]; then
    # clang and its runtime libraries (libFuzzer, the sanitizers).
    have_cmd clang++ || need+=(clang)
    fuzzer_lib=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
    [ -f "$fuzzer_lib" ] || need+=(libclang-rt-dev)
  fi
  if [ "$what" = bench ]; then
    have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
  fi
  if [ "$what" = demo ] || [ "$what" = test ]; then
    # Headless plots (the demo, and its test): gnuplot, and the font Octave's
    # text renderer loads.
    have_cmd gnuplot || need+=(gnuplot-nox)
    have_pkg fonts-freefont-otf || need+=(fonts-freefont-otf)
  fi
  if [ "$what" = demo ]; then
    # Recorded speech for the tracker: English voice prompts, 8 kHz WAV.
    have_pkg asterisk-core-sounds-en-wav || need+=(asterisk-core-sounds-en-wav)
  fi
  if [ "$what" = platforms ]; then
    # gcc -m32, mingw-w64 (i686); GoogleTest's sources (above) build for both.
    have_pkg g++-multilib || need+=(g++-multilib)
    have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
  fi
  if [ "$what" = accuracy ] || [ "$what" = bench-track ]; then
    # Praat, the peer the tracker is measured against; parcellfun for the
    # accuracy harness's parallel jobs.
    have_cmd praat || need+=(praat)
    have_pkg octave-parallel || need+=(octave-parallel)
  fi
  if [ "$what" = accuracy ]; then
    # SPTK's RAPT and SWIPE', peers beside Praat; the recorded prompts whose
    # prosody and level the speech signals follow (es, fr, ru: calibration
    # and test; en, it: evaluation).
    have_cmd sptk || need+=(sptk)
    for lang in es fr ru en it; do
      have_pkg "asterisk-core-sounds-$lang-wav" || need+=("asterisk-core-sounds-$lang-wav")
    done
  fi
  if [ "$what" = bench-track ]; then
    # The other peers timed beside Praat (SPTK, aubio), sox to make the
    # recording from the English prompts, python3 to read process times.
    have_cmd sptk || need+=(sptk)
    have_cmd aubiopitch || need+=(aubio-tools)
    have_cmd sox || need+=(sox)
    have_cmd python3 || need+=(python3)
    have_pkg asterisk-core-sounds-en-wav || need+=(asterisk-core-sounds-en-wav)
  fi

  # lagkit_track_corpus on every core (modes corpus, bench-corpus, and test,
  # so that the tests run the parallel path): Octave's parallel package; the
  # corpus benchmark's recorded speech.
  if [ "$what" = corpus ] || [ "$what" = bench-corpus ] || [ "$what" = test ]; then
    have_pkg octave-parallel || need+=(octave-parallel)
  fi
  if [ "$what" = bench-corpus ]; then
    # The recorded speech, and the peers the program is timed against.
    have_pkg asterisk-core-sounds-en-wav || need+=(asterisk-core-sounds-en-wav)
    have_cmd praat || need+=(praat)
    have_cmd aubiopitch || need+=(aubio-tools)
  fi
  if [ "$what" = slurm ]; then
    # A one-node Slurm for the cluster test: the daemons, the client commands
    # and munge for their credentials.
    have_cmd slurmctld || need+=(slurmctld)
    have_cmd slurmd || need+=(slurmd)
    have_cmd sbatch || need+=(slurm-client)
    have_cmd munged || need+=(munge)
  fi
}
for what in "$@"; do collect "$what"; done
# Each package once, in the order first named.
if [ ${#need[@]} -gt 0 ]; then
  mapfile -t need < <(printf '%s\n' "${need[@]}" | awk '!seen[$0]++')
fi

# apt and dpkg hold POSIX locks on these files while they work: another
# install, an update or the system's own unattended upgrades.
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
lock_wait=600 # seconds

# The id of a process holding a lock on one of the files, or nothing: read
# from /proc/locks, where each lock names its file by device (hexadecimal
# major:minor) and inode.
lock_holder() {
  [ -r /proc/locks ] || return 0
  local f id major minor inode pid
  for f in "$@"; do
    id=$(stat -c '%Hd %Ld %i' "$f" 2>/dev/null) || continue
    read -r major minor inode <<<"$id"
    pid=$(awk -v key="$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")" \
      '{ for (i = 2; i <= NF; i++) if ($i == key) { print $(i - 1); exit } }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$pid"
      return 0
    fi
  done
}

# Waits until no other package manager holds one of the locks, saying so,
# for at most lock_wait seconds.
wait_for_package_manager() {
  local pid start=$SECONDS said=
  while pid=$(lock_holder "${apt_locks[@]}") && [ -n "$pid" ]; do
    if [ -z "$said" ]; then
      echo "Waiting for another package manager to finish: process $pid" \
        "($(ps -o comm= -p "$pid" 2>/dev/null || echo unknown)) holds its lock (waiting at most $lock_wait s)..." >&2
      said=yes
    fi
    if [ $((SECONDS - start)) -ge "$lock_wait" ]; then
      echo "The package manager is still busy after $lock_wait s; try again when it has finished." >&2
      return 1
    fi
    sleep 2
  done
  [ -z "$said" ] || echo "The package manager is free after $((SECONDS - start)) s." >&2
}

# apt-get once no other package manager holds the locks; apt-get itself
# waits for the dpkg lock should one take it in between (DPkg::Lock::Timeout;
# apt-get update fails at once on a held lock instead, so it is tried again).
apt_get() {
  local try
  for try in 1 2 3; do
    wait_for_package_manager || return 1
    if $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"; then return 0; fi
    [ -n "$(lock_holder "${apt_locks[@]}")" ] || return 1
  done
  return 1
}

apt_install() {
  if ! have_cmd apt-get; then
    echo "lagkit needs these Debian/Ubuntu packages (or their equivalents): $*" >&2
    exit 1
  fi
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if have_cmd sudo; then sudo="sudo"; else
      echo "Please install as root: apt-get install $*" >&2
      exit 1
    fi
  fi
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  [ -n "${updated:-}" ] || apt_get update -qq
  updated=yes
  apt_get install -y -qq --no-install-recommends "$@"
}

[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"

# A kernel that cannot run 32-bit programs runs the 32-bit tests under qemu's
# user-mode emulator; the 32-bit loader itself tells which case this is.
if [[ " $* " == *" platforms "* ]] && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  have_cmd qemu-i386 || apt_install qemu-user
fi
