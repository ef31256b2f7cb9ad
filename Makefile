# The README's commands. The build itself is CMake's, in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE ?= octave-cli --norc --no-history --quiet

PREFIX ?= /usr/local

.PHONY: all build demo test bench bench-octave dist install clean

all: build

build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('examples'); lagkit_demo"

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
	rm -rf $(BUILD) $(BENCH_BUILD)
