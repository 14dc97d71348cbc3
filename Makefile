# The two trees: native (Linux, console edition and unit tests) and win32
# (mingw-w64, run under Wine). `make test` builds both and runs every test.
JOBS ?= $(shell nproc)
NATIVE := build/native
NATIVE16 := build/native16
WIN32 := build/win32
ASAN ?= build/asan
ASAN16 ?= build/asan16
TSAN ?= build/tsan
FUZZ ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_MINUTES ?= 30
FUZZ_WORKERS ?= 1
FUZZ_TARGETS ?=
WINEPREFIX ?= $(CURDIR)/build/wineprefix
export WINEPREFIX

.PHONY: all deps native native16 win32 asan tsan test test-native test-native16 test-win32 test-asan test-tsan fuzz test-fuzz fuzz-campaign bench install uninstall deb clean

all: native win32

deps:
	./scripts/install-deps

native: deps
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(NATIVE) -j $(JOBS)

win32: deps
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(WIN32) -j $(JOBS)

test-native: native
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

# The same pattern and engine tests with the 16-bit edition's widths and limits.
native16: deps
	cmake -S . -B $(NATIVE16) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_PROFILE_16=ON >/dev/null
	cmake --build $(NATIVE16) -j $(JOBS)

test-native16: native16
	cd $(NATIVE16) && ctest --output-on-failure -j $(JOBS)

# Wine tests share one prefix and one kept-alive wineserver, on a virtual display.
# Wine's own services are started first, away from ctest: started by a test, they
# would keep that test's output pipe open until the server ends, and it would time out.
test-win32: win32
	./scripts/wine-prefix
	xvfb-run -a sh -c 'wineserver -p; wine wineboot </dev/null >/dev/null 2>&1; cd $(WIN32) && ctest --output-on-failure -j 4; rc=$$?; wineserver -k; exit $$rc'

# The whole native suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, built with clang, once with each edition's widths and limits
# (the 16-bit one has the smallest buffers); any report aborts its test and
# fails the run.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
asan: deps
	CC=clang CXX=clang++ cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(ASAN16) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_SANITIZE=ON -DTRAWLEX_PROFILE_16=ON >/dev/null
	cmake --build $(ASAN16) -j $(JOBS)

test-asan: asan
	cd $(ASAN) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
	cd $(ASAN16) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The native suite under ThreadSanitizer (clang): the console edition's
# threaded search, its tests and the programs they run; any report fails the run.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS)

test-tsan: tsan
	cd $(TSAN) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (fuzz/), each run for FUZZ_SECONDS at once in `make test`.
# `make fuzz-campaign` is the longer run, never part of `make test`:
# FUZZ_MINUTES per target, FUZZ_WORKERS processes each (mind the cores: all
# the targets run at once), FUZZ_TARGETS to choose them (default: all). Its
# work corpus in the build tree is the one the bounded runs start from.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_SANITIZE=ON -DTRAWLEX_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers

test-fuzz: fuzz
	./fuzz/run-bounded $(FUZZ) $(FUZZ_SECONDS)

fuzz-campaign: fuzz
	FUZZ_WORKERS=$(FUZZ_WORKERS) ./fuzz/run-bounded $(FUZZ) $$(( $(FUZZ_MINUTES) * 60 )) $(FUZZ_TARGETS)

test: test-native test-native16 test-win32 test-asan test-tsan test-fuzz

# The console edition as a Unix tool: `make install` (PREFIX, DESTDIR) puts the
# program, its manual page and its bash completion below PREFIX, `make
# uninstall` removes exactly those files, `make deb` builds the Debian package
# in DEB_DIR.
PREFIX ?= /usr/local
DESTDIR ?=
DEB_DIR ?= build/deb
INSTALLED_FILES := bin/trawlex share/man/man1/trawlex.1 share/bash-completion/completions/trawlex

install: native
	DESTDIR="$(DESTDIR)" cmake --install $(NATIVE) --prefix "$(PREFIX)"

uninstall:
	for f in $(INSTALLED_FILES); do rm -f "$(DESTDIR)$(PREFIX)/$$f"; done

deb: native
	./scripts/make-deb $(NATIVE) $(DEB_DIR)

# Release build of the console edition against grep and ripgrep; table in build/bench/results.txt.
bench: deps
	./bench/run-bench

clean:
	rm -rf build
