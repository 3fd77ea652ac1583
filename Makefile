# Convenience front end to CMake.  `make` builds, `make run` runs the example,
# `make test` builds and runs every test.  SANITIZE=1 uses a separate tree
# built with the address and undefined-behaviour sanitizers.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINDROVA_SANITIZE=ON
else
BUILD := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
endif

.PHONY: all build configure run test bench fuzz fuzz-build fuzz-smoke clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/kindrova example.in

test: build
	cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKINDROVA_BENCH=ON
	cmake --build build-bench -j $(JOBS)

# Coverage-guided fuzzing of every reader of outside input (fuzz/run.sh):
# `make fuzz` runs each target FUZZ_SECONDS seconds, all at once; `make
# fuzz-smoke` about 20 seconds each.  Needs clang with libFuzzer (the
# newest clang++ found, or FUZZ_CXX).
FUZZ_SECONDS ?= 600
FUZZ_CXX ?= $(shell for c in clang++-19 clang++-16 clang++-15 clang++; do \
  command -v $$c >/dev/null && { echo $$c; break; }; done)

build-fuzz/CMakeCache.txt:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINDROVA_FUZZ=ON

fuzz-build: build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

fuzz-smoke: fuzz-build
	FUZZ_SECONDS=20 bash fuzz/run.sh

clean:
	rm -rf build build-asan build-bench build-fuzz
