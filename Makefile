# Front door: every target installs what is missing first, so a fresh Debian machine
# needs nothing but `make run` or `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60

CMAKE_GEN = -G Ninja
# Clang for libFuzzer. Configured whole, so the drawing side is there for the paint, but
# only the fuzz targets and the libraries they call are built.
FUZZ_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DKIVO_FUZZ=ON -DKIVO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run install package test test-main test-asan bench fuzz clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run-program $(BUILD)

# PREFIX (default /usr/local) and DESTDIR are honoured.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

package: build
	cmake --build $(BUILD) --target package

# The full build compiles the benchmarks too, so they cannot rot (`make bench` runs them);
# the package is built from it and checked as installed.
test: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DKIVO_CORE_ONLY=ON -DKIVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DKIVO_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@./scripts/run-tests $(ASAN_BUILD) $(BUILD) $(FUZZ_BUILD)
	@./scripts/check-package $(BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKIVO_BENCH=ON -DKIVO_TESTS=OFF -DKIVO_CORE_ONLY=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@./scripts/run-benchmarks $(BENCH_BUILD)

fuzz: deps
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@./scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
