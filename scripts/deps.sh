#!/usr/bin/env bash
# Installs what building and testing lagkit needs and is missing, from
# Debian's packages (with sudo when not root).
# Usage: scripts/deps.sh [modules|demo|build|test|fuzz|bench|platforms|accuracy|bench-track]
#   modules    the Octave module files (make install, make dist)
#   demo       those, and plotting and recorded speech for the demo
#   build|test the tests too (GoogleTest, binutils' readelf)
#   accuracy, bench-track   Praat and Octave's parallel package, to compare;
#              bench-track also SPTK, aubio, sox and the English prompts
set -euo pipefail
what=${1:-test}

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_cmd octave-cli || need+=(octave)
have_cmd mkoctfile || need+=(liboctave-dev)
if [ "$what" = build ] || [ "$what" = test ] || [ "$what" = platforms ]; then
  # The unit tests, and the check of each module file's symbol table.
  have_pkg libgtest-dev || need+=(libgtest-dev)
  have_cmd readelf || need+=(binutils)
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
if [ "$what" = demo ]; then
  # Headless plots: gnuplot, and the font Octave's text renderer loads.
  have_cmd gnuplot || need+=(gnuplot-nox)
  have_pkg fonts-freefont-otf || need+=(fonts-freefont-otf)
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
  have_pkg asterisk-core-sounds-en-wav || need+=(asterisk-core-sounds-en-wav)
fi
if [ "$what" = slurm ]; then
  # A one-node Slurm for the cluster test: the daemons, the client commands
  # and munge for their credentials.
  have_cmd slurmctld || need+=(slurmctld)
  have_cmd slurmd || need+=(slurmd)
  have_cmd sbatch || need+=(slurm-client)
  have_cmd munged || need+=(munge)
fi

apt_install() {
  if ! have_cmd apt-get; then
    echo "lagkit needs these Debian/Ubuntu packages (or their equivalents): $*" >&2
    exit 1
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if have_cmd sudo; then sudo="sudo"; else
      echo "Please install as root: apt-get install $*" >&2
      exit 1
    fi
  fi
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  [ -n "${updated:-}" ] || $sudo apt-get update -qq
  updated=yes
  $sudo apt-get install -y -qq --no-install-recommends "$@"
}

[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"

# A kernel that cannot run 32-bit programs runs the 32-bit tests under qemu's
# user-mode emulator; the 32-bit loader itself tells which case this is.
if [ "$what" = platforms ] && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  have_cmd qemu-i386 || apt_install qemu-user
fi
