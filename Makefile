# The README's commands. The build itself is CMake's, in build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE ?= octave-cli --norc --no-history --quiet
# make demo WAV=path/to/file.wav tracks that file instead of the default speech.
WAV ?=

PREFIX ?= /usr/local

.PHONY: all build demo test dist install clean

all: build

build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory build
	$(OCTAVE) --eval "addpath('$(BUILD)/octave'); addpath('examples'); lagkit_demo('$(WAV)', '$(BUILD)/lagkit_demo.png')"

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

clean:
	rm -rf $(BUILD)
