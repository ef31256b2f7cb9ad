# The README's commands. The build itself is CMake's, in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE ?= octave-cli --norc --no-history --quiet
# make demo WAV=path/to/file.wav tracks that file instead of the default speech.
WAV ?=

PREFIX ?= /usr/local

.PHONY: all build demo test dist install sanitize fuzz fuzz-ci fuzz-seeds bench bench-octave platforms platforms-test clean

all: build

build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('toolbox'); addpath('examples'); lagkit_demo('$(WAV)', '$(BUILD)/lagkit_demo.png')"

test:
	@scripts/deps.sh test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# dist/lagkit-<version>.tar.gz (Octave package) and dist/lagkit-<version>-matlab/
dist:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) --target dist

# The Octave module files and .m files into $(DESTDIR)$(PREFIX)/lib/lagkit/octave
install:
	@$(MAKE) --no-print-directory build
	cmake --install $(BUILD) --prefix $(PREFIX)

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

# Each module's libFuzzer target for FUZZ_SECONDS (clang; build in build-fuzz).
FUZZ_SECONDS ?= 60
fuzz:
	JOBS=$(JOBS) scripts/fuzz.sh --each $(FUZZ_SECONDS)

# What CI runs: every fuzzer briefly, about FUZZ_TOTAL seconds in all.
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
	@scripts/deps.sh build
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('bench/octave'); compare_octave"

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(BENCH_BUILD) $(BUILD)-linux32 $(BUILD)-win32

# The asterisk recordings (Debian asterisk-core-sounds-en-wav) tracked by
# lagkit_track_corpus with 1, 2, 4 and all cores: hours of audio per
# minute and the scaling. Not part of the tests.
.PHONY: bench-corpus
bench-corpus:
	@scripts/deps.sh bench-corpus
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('toolbox'); addpath('bench/octave'); bench_corpus"

# The cluster test: a private one-node Slurm (started as root, stopped at the
# end) tracks a small corpus, a task is cancelled and the run resumed. Exit
# code 77 from the test means the daemons could not start here: reported as
# skipped.
.PHONY: test-slurm
test-slurm:
	@scripts/deps.sh slurm
	@$(MAKE) --no-print-directory build
	@LAGKIT_BUILD=$(abspath $(BUILD)) bash tests/slurm/test_slurm.sh; rc=$$?; \
	  if [ $$rc -eq 77 ]; then echo "test-slurm: SKIPPED (reason above)"; \
	  elif [ $$rc -ne 0 ]; then exit $$rc; fi
