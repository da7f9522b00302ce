# The two commands that do everything on a fresh Debian 12 machine:
#   make run    set up, build and start the application
#   make test   set up, build and run every test
# and `make sanitize`: the whole suite again, built with clang under AddressSanitizer (leak checking
# on) and UndefinedBehaviorSanitizer, in its own build folder; `make fuzz`: every libFuzzer target
# run on its seeds.
BUILD ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

# ccache: paths relative to this checkout, so a clone elsewhere hits the same entries.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all setup setup-test configure build program run test sanitize fuzz clang-check bench clean install uninstall

all: build

# The program's packages only (build, install, run); the tests' set-up adds what only they need.
setup:
	@bash scripts/setup

setup-test:
	@bash scripts/setup --test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: $(BUILD)/build.ninja

# Every target: the program, the test suites and the benchmarks.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone (host, library, facetrack, the desktop files): what `run` and `install` need.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target program

# Installs the program, its library, assets, launcher and icons under PREFIX; `uninstall` removes them.
# Both honour DESTDIR (a staged install under DESTDIR+PREFIX, as packagers make it).
PREFIX ?= /usr/local
install: setup program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DPREFIX=$(PREFIX) -P scripts/uninstall.cmake

# whisper-cli is built by the set-up step into .deps/bin; tell this run where it is (unless the
# caller already chose one).
run: setup program
	CUTLOOM_WHISPER="$${CUTLOOM_WHISPER:-$(CURDIR)/.deps/bin/whisper-cli}" ./$(BUILD)/cutloom

test: setup-test build
	cd $(BUILD) && ctest -j $(CTEST_JOBS) --output-on-failure --timeout 300

# Every translation unit of the build compiled again by Debian's clang (front end only), so that code
# only GCC takes cannot break the sanitizer and fuzz builds unseen.
clang-check: setup-test build
	python3 scripts/clang_compile_check $(BUILD) --jobs $(JOBS)

# Sanitizer build: clang, -fsanitize=address,undefined on every target (CUTLOOM_SANITIZE), Release
# flags plus line tables. Leaks of the system libraries under us are suppressed by scripts/lsan.supp;
# a leak or UB report of our own fails the suite. SANITIZE_TESTS=regex runs only the matching suites.
SANITIZE_BUILD ?= build-sanitize
# Mesa unloads its software GL driver before the leak check runs, which leaves the driver's own
# allocations with nameless frames that no suppression can match; preloaded, it stays mapped.
SANITIZE_GL_DRIVER ?= /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 \
	$(if $(wildcard $(SANITIZE_GL_DRIVER)),LD_PRELOAD=$(SANITIZE_GL_DRIVER)) \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ASAN_SYMBOLIZER_PATH="$$(command -v llvm-symbolizer || echo /usr/lib/llvm-14/bin/llvm-symbolizer)"

$(SANITIZE_BUILD)/build.ninja:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCUTLOOM_SANITIZE=ON

sanitize: setup-test $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest -j $(CTEST_JOBS) --output-on-failure --timeout 300 \
		$(if $(SANITIZE_TESTS),-R '$(SANITIZE_TESTS)')

# Fuzz build: clang, the libFuzzer targets (CUTLOOM_FUZZ) and the app library instrumented for them,
# in its own build folder; then every target runs FUZZ_SECONDS on its seeds, FUZZ_PARALLEL at a time,
# each under the command fuzz/ names for it (the notification server under dbus-run-session).
# FUZZ_TARGETS=regex runs only the matching targets.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_PARALLEL ?= 4

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCUTLOOM_FUZZ=ON

fuzz: setup-test $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	scripts/run_fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) '$(or $(FUZZ_TARGETS),.)'

bench: setup-test configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
