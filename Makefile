# The two commands that do everything on a fresh Debian 12 machine:
#   make run    set up, build and start the application
#   make test   set up, build and run every test
BUILD ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

# ccache: paths relative to this checkout, so a clone elsewhere hits the same entries.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# whisper-cli is built by the set-up step into .deps/bin; tell this run where it is (unless the
# caller already chose one).
run: setup build
	CUTLOOM_WHISPER="$${CUTLOOM_WHISPER:-$(CURDIR)/.deps/bin/whisper-cli}" ./$(BUILD)/cutloom

test: setup build
	cd $(BUILD) && ctest -j $(CTEST_JOBS) --output-on-failure --timeout 300

bench: setup configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf $(BUILD)
