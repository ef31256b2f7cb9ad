#!/usr/bin/env bash
# Installs what building and testing lagkit needs and is missing, from
# Debian's packages (with sudo when not root). Usage: scripts/deps.sh [build|test|demo|bench]
set -euo pipefail
what=${1:-test}

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_cmd readelf || need+=(binutils)
have_cmd octave-cli || need+=(octave)
have_cmd mkoctfile || need+=(liboctave-dev)
if [ "$what" = test ]; then
  have_pkg libgtest-dev || need+=(libgtest-dev)
fi
if [ "$what" = bench ]; then
  have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
fi
if [ "$what" = demo ]; then
  have_cmd gnuplot || need+=(gnuplot-nox)
fi

[ ${#need[@]} -eq 0 ] && exit 0

if ! have_cmd apt-get; then
  echo "lagkit needs these Debian/Ubuntu packages (or their equivalents): ${need[*]}" >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if have_cmd sudo; then sudo="sudo"; else
    echo "Please install as root: apt-get install ${need[*]}" >&2
    exit 1
  fi
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
