# The README's commands. The build itself is CMake's, in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE ?= octave-cli --norc --no-history --quiet

PREFIX ?= /usr/local

.PHONY: all build demo test dist install clean platforms platforms-test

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

clean:
	rm -rf $(BUILD) $(BUILD)-linux32 $(BUILD)-win32
