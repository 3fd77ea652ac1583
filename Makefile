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

.PHONY: all build configure run test bench clean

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

clean:
	rm -rf build build-asan build-bench
