# The README's commands. The build itself is CMake's, in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE ?= octave-cli --norc --no-history --quiet
# make demo WAV=path/to/file.wav tracks that file instead of the default speech.
WAV ?=

# make install: everything in $(PREFIX)/lib/lagkit/octave, one folder to add
# to Octave's path. make install OCTAVE_SITE=1: the module files in Octave's
# site folder for compiled functions and the .m files in its site folder for
# functions, each in a subfolder lagkit/ that Octave puts on its path when it
# starts. DESTDIR is put in front of every folder. make uninstall, given the
# same variables, removes what the install wrote.
PREFIX ?= /usr/local
OCTAVE_SITE ?= 0
ifeq ($(OCTAVE_SITE),1)
  SITE_OCT := $(shell octave-config -p LOCALOCTFILEDIR 2>/dev/null)
  SITE_FCN := $(shell octave-config -p LOCALFCNFILEDIR 2>/dev/null)
  ifeq ($(and $(SITE_OCT),$(SITE_FCN)),)
    $(error OCTAVE_SITE=1 needs octave-config (Debian: liboctave-dev) to name Octave's site folders)
  endif
  MEXDIR = $(SITE_OCT)/lagkit
  MDIR = $(SITE_FCN)/lagkit
  DOCDIR = $(MDIR)
else
  MEXDIR = $(PREFIX)/lib/lagkit/octave
  MDIR = $(MEXDIR)
  DOCDIR = $(PREFIX)/share/doc/lagkit
endif
# The shell commands (lagkit-track) go into $(PREFIX)/bin in both ways.
BINDIR = $(PREFIX)/bin
INSTALL_SCRIPT = cmake "-DMEXDIR=$(MEXDIR)" "-DMDIR=$(MDIR)" "-DDOCDIR=$(DOCDIR)" "-DBINDIR=$(BINDIR)" \
  "-DDESTDIR=$(DESTDIR)" "-DLAGKIT_BUILD_INFO=$(BUILD)/lagkit_install_info.cmake"

# Every target names a task, never a file.
.PHONY: all build modules demo test test-slurm dist install install-built uninstall \
  sanitize sanitize-octave fuzz fuzz-ci fuzz-seeds \
  bench bench-octave bench-track bench-corpus accuracy python platforms platforms-test clean

all: build

# Everything: the module files for Octave and for the stand-in host, the
# tests and what they load (GoogleTest).
build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# Only the Octave module files, what the demo and an install use. A new
# build folder is configured without the tests, so GoogleTest is not needed;
# one that make test configured stays as it is.
modules:
	@scripts/deps.sh modules
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target octave_modules

demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory modules
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('toolbox'); addpath('examples'); lagkit_demo('$(WAV)', '$(BUILD)/lagkit_demo.png')"

# Every test but the Slurm cluster's (make test-slurm). One group alone:
# cd $(BUILD) && ctest -L modules (or toolbox, install, shell, slurm, core).
test:
	@scripts/deps.sh test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slurm

# The Python package lagkit in $(BUILD)/python (PYTHONPATH=$(BUILD)/python
# imports it); pip install --no-build-isolation . installs it (docs/python.md).
.PHONY: python
python:
	@scripts/deps.sh python
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target lagkit_python

# dist/lagkit-<version>.tar.gz (Octave package) and dist/lagkit-<version>-matlab/
dist:
	@scripts/deps.sh modules
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) --target dist

# make install builds what it installs: the Octave files, lagkit-track and
# the tracker library.
install:
	@scripts/deps.sh modules
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target install_parts
	@$(MAKE) --no-print-directory install-built

# Installs what $(BUILD) holds, building nothing (the install tests use it).
install-built:
	@$(INSTALL_SCRIPT) -DACTION=install -P cmake/install.cmake
ifneq ($(OCTAVE_SITE),1)
	@echo "Installed into $(DESTDIR)$(MDIR). Add it to Octave's path (savepath keeps it):"
	@echo "  addpath ('$(MDIR)')"
else
	@echo "Installed into $(DESTDIR)$(MEXDIR) and $(DESTDIR)$(MDIR);"
	@echo "a new Octave session finds lagkit_track and the modules with no addpath."
endif

uninstall:
	@$(INSTALL_SCRIPT) -DACTION=uninstall -P cmake/install.cmake

# Every module file that can be built here, one folder per platform in dist/:
# linux64 (.mexa64), linux32 (.mexglx), win32 (.mexw32) and win32-older
# (dippick2.dll). The 32-bit builds sit in $(BUILD)-linux32 and $(BUILD)-win32.
PLATFORM_BUILDS = linux32:cmake/linux-i686.cmake win32:cmake/mingw-i686.cmake

platforms:
	@scripts/deps.sh platforms
	@$(MAKE) --no-print-directory build
	@set -e; for p in $(PLATFORM_BUILDS); do \
	  dir=$(BUILD)-$${p%%:*}; \
	  cmake -S . -B $$dir -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$${p#*:} \
	    -DLAGKIT_REFERENCE_BUILD=$(abspath $(BUILD)); \
	  cmake --build $$dir -j $(JOBS); \
	done
	rm -rf dist/linux64 dist/linux32 dist/win32 dist/win32-older
	cmake --install $(BUILD) --prefix dist/linux64 --component platform_files
	cmake --install $(BUILD)-linux32 --prefix dist/linux32 --component platform_files
	cmake --install $(BUILD)-win32 --prefix dist/win32 --component platform_files
	cmake --install $(BUILD)-win32 --prefix dist/win32-older --component platform_older_dll
	@find dist/linux64 dist/linux32 dist/win32 dist/win32-older -type f | sort

# The checks of the platform builds, and the unit tests in the 32-bit builds.
platforms-test: platforms
	@set -e; for p in $(PLATFORM_BUILDS); do \
	  (cd $(BUILD)-$${p%%:*} && ctest --output-on-failure -j $(JOBS)); \
	done

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	JOBS=$(JOBS) scripts/ci-sanitize.sh build-asan

# The Octave module files under the same sanitizers, in octave-cli with the
# runtime preloaded: the module and tracker tests of tests/octave. The same
# build folder as make sanitize: after it, nothing is built again.
sanitize-octave:
	JOBS=$(JOBS) scripts/ci-sanitize-octave.sh build-asan

# Each module's libFuzzer target for FUZZ_SECONDS (clang; build in build-fuzz).
FUZZ_SECONDS ?= 60
fuzz:
	JOBS=$(JOBS) scripts/fuzz.sh --each $(FUZZ_SECONDS)

# What CI runs: every fuzzer briefly, FUZZ_TOTAL seconds shared among them,
# JOBS fuzzers at once.
FUZZ_TOTAL ?= 120
fuzz-ci:
	JOBS=$(JOBS) scripts/fuzz.sh --total $(FUZZ_TOTAL)

# Rewrites the committed seed corpus (tests/fuzz/corpus/).
fuzz-seeds:
	JOBS=$(JOBS) scripts/fuzz.sh --seeds

# The benchmark table (bench/): module files against the plain reference loops
# and the machine limits. Not part of the tests. BENCH_ARGS go to the binary
# (e.g. BENCH_ARGS=--benchmark_filter=lagsqdist).
BENCH_BUILD ?= build-bench
BENCH_ARGS ?= --benchmark_repetitions=3
bench:
	@scripts/deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLAGKIT_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target lagkit_bench
	$(BENCH_BUILD)/bench/lagkit_bench $(BENCH_ARGS)

# Each module timed in Octave against the vectorised Octave code it replaces.
bench-octave:
	@$(MAKE) --no-print-directory modules
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('bench/octave'); compare_octave"

clean:
	rm -rf $(BUILD) build-asan build-asan-octave build-fuzz $(BENCH_BUILD) $(BUILD)-linux32 $(BUILD)-win32

# The tracker's accuracy on signals of known f0 (synthetic, and following
# recorded prompts), beside Praat's, RAPT's and SWIPE''s (docs/accuracy.md).
# Not part of make test nor of CI. SET=test|calib|eval picks the seeds and
# prompts; ACC_ARGS adds options of tests/accuracy/lagkit_accuracy.m, e.g.
# ACC_ARGS="'Kinds', 'male h2', 'Rates', 16000, 'Noises', 'clean white5'".
# The table goes to $(BUILD)/accuracy-$(SET).csv as well; the peers' frames
# and the prompts' analyses are kept in $(BUILD)/accuracy-cache.
# make bench-track: the tracker against Praat, SPTK and aubio, in time
# (BENCH_TRACK_ARGS: --core N --reps N --lengths "1 10" --rates ... --no-octave).
SET ?= test
ACC_ARGS ?=
BENCH_TRACK_ARGS ?=
accuracy:
	@scripts/deps.sh accuracy
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('toolbox'); addpath('tests/accuracy'); lagkit_accuracy('Set', '$(SET)', 'Csv', '$(BUILD)/accuracy-$(SET).csv', 'Cache', '$(BUILD)/accuracy-cache', {$(ACC_ARGS)}{:})"
bench-track:
	@scripts/deps.sh bench-track
	@$(MAKE) --no-print-directory build
	@if cmake --build $(BUILD) --target help | grep -q lagkit_bench_track; then \
	  cmake --build $(BUILD) -j $(JOBS) --target lagkit_bench_track; fi
	BUILD=$(BUILD) OCTAVE="$(OCTAVE)" bench/track/bench_track.sh $(BENCH_TRACK_ARGS)

# lagkit-track beside praat --run and aubiopitch on the asterisk recordings
# (Debian asterisk-core-sounds-en-wav): one 3 s file, whole process; the
# en_US_f_Allison folder on one core; every core, with the machine's own
# speed-up. Not part of the tests.
bench-corpus:
	@scripts/deps.sh bench-corpus
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target lagkit_track
	bench/corpus/bench_corpus.sh $(BUILD)/bin/lagkit-track

# The cluster test: a private one-node Slurm (started as root, stopped at the
# end) tracks a small corpus, a task is cancelled and the run resumed. Exit
# code 77 from the test means the daemons could not start here: reported as
# skipped.
test-slurm:
	@scripts/deps.sh slurm
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target lagkit_track
	@LAGKIT_BUILD=$(abspath $(BUILD)) bash tests/slurm/test_slurm.sh; rc=$$?; \
	  if [ $$rc -eq 77 ]; then echo "test-slurm: SKIPPED (reason above)"; \
	  elif [ $$rc -ne 0 ]; then exit $$rc; fi
