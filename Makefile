# The front door: `make run` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
RELEASE_DIR ?= build-release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build release run test bench clean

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

run: build
	@scripts/run-demo.sh $(BUILD_DIR)

test: build release
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(RELEASE_DIR)
