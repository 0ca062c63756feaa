# The front door: `make run` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
RELEASE_DIR ?= build-release
WINDOWS_BUILD_DIR ?= build-windows
FUZZ_DIR ?= build-fuzz
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
PACKAGE_DIR ?= build-packages
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build release run test test-linux windows configure-windows test-windows \
  windows-tests package fuzz-build fuzz fuzz-smoke test-asan test-tsan bench clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone, as a publisher builds it: optimised, warnings still errors.
release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVELQUORA_BUILD_TESTS=OFF -DVELQUORA_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target velquora

# The Debian package from the Release build and the per-user Windows Installer
# package from the Windows build, into PACKAGE_DIR (README: Packages and releases).
# WEBVIEW2_LOADER=path/to/WebView2Loader.dll puts the runtime's loader in the MSI.
package: release windows
	@version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(RELEASE_DIR)/CMakeCache.txt); \
	  app_id=$$(sed -n 's/^VELQUORA_APP_ID:STRING=//p' $(WINDOWS_BUILD_DIR)/CMakeCache.txt); \
	  scripts/package-deb.sh $(RELEASE_DIR)/velquora $$version $(PACKAGE_DIR) && \
	  scripts/package-msi.sh $(WINDOWS_BUILD_DIR)/velquora.exe $$version $(PACKAGE_DIR) $$app_id

run: build
	@scripts/run-demo.sh $(BUILD_DIR)

# Both targets built, then both test sets run; a failure in the first set does not
# keep the second from running.
test: build release windows fuzz-build
	@status=0; \
	  $(MAKE) --no-print-directory test-linux || status=1; \
	  $(MAKE) --no-print-directory windows-tests || status=1; \
	  $(MAKE) --no-print-directory fuzz-smoke || status=1; \
	  exit $$status

test-linux:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every layer cross-built for 64-bit Windows with mingw-w64 (no benchmarks there).
# This tree exists for the tests under Wine: light optimisation and no debug
# information keep its build short on a small machine.
WINDOWS_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG"

configure-windows: deps
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw-w64.cmake \
	  -DVELQUORA_BUILD_BENCHMARKS=OFF $(WINDOWS_CMAKE_FLAGS) $(CMAKE_FLAGS)

windows: configure-windows
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

test-windows: windows
	@$(MAKE) --no-print-directory windows-tests

# The Windows build's tests under Wine; the Wine prefix's server is stopped whatever
# the outcome. A failed test runs once more before it counts: with many Wine
# processes at once, Wine itself now and then fails to start a program or rejects
# a valid TLS chain (seen about once in a few hundred runs), which no Windows
# machine does; a fault of ours fails both times.
windows-tests:
	@cd $(WINDOWS_BUILD_DIR) && { ctest --output-on-failure -j $(JOBS) --repeat until-pass:2; status=$$?; \
	  WINEPREFIX=$$PWD/wineprefix wineserver -k >/dev/null 2>&1; exit $$status; }

# The fuzz targets: a clang tree with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. `make fuzz` runs each target FUZZ_SECONDS; the short
# smoke run is part of `make test`.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUORA_FUZZ=ON -DVELQUORA_BUILD_TESTS=OFF \
	  -DVELQUORA_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target velquora_fuzzers

fuzz: fuzz-build
	@scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-smoke:
	@scripts/run-fuzzers.sh $(FUZZ_DIR) 10

# The Linux tree with AddressSanitizer and UndefinedBehaviorSanitizer, and its whole
# test set. Leaks are reported, except those the GUI libraries keep on purpose, and
# so are type checks, except where the GUI libraries' own objects meet them. The
# list of suppressions used is not printed: the end-to-end tests read the programs'
# error streams.
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DVELQUORA_SANITIZE=address -DVELQUORA_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 ctest --output-on-failure -j $(JOBS)

# The test programs of the layers that run work on threads of their own, built with
# ThreadSanitizer (into TSAN_DIR), and their tests apart from those in a real window:
# the GUI libraries are not built for it and would report their own threads.
TSAN_LAYERS = base shell bridge update desktop app
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DVELQUORA_SANITIZE=thread -DVELQUORA_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(foreach layer,$(TSAN_LAYERS),velquora_$(layer)_tests)
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L '^($(subst $() $(),|,$(TSAN_LAYERS)))$$' -E '^Gtk'

bench: build
	@scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(WINDOWS_BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR) $(TSAN_DIR) $(PACKAGE_DIR)
