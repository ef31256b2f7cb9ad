#!/usr/bin/env bash
# Installs what building and testing lagkit needs and is missing, from
# Debian's packages (with sudo when not root).
# Usage: scripts/deps.sh [modules|demo|build|test|fuzz|bench|platforms|accuracy|bench-track]
#   modules    the Octave module files (make install, make dist)
#   demo       those, and plotting and recorded speech for the demo
#   build|test the tests too (GoogleTest, binutils' readelf, Python 3;
#              gnuplot for the demo's test)
#   accuracy, bench-track   Praat and Octave's parallel package, to compare;
#              accuracy also SPTK and the recorded prompts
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
