# Tollvane: `make demo` builds the door and starts a local demo session;
# `make test` builds it with the sanitizers and runs every test.
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: deps build demo test fuzz-build bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build $(GEN) -DTV_SANITIZE=OFF >/dev/null
	cmake --build build -j $(JOBS)

demo: build
	scripts/demo.sh

fuzz-build: deps
	@if command -v clang++ >/dev/null 2>&1 && [ -f tests/fuzz/CMakeLists.txt ]; then \
	  CXX=clang++ cmake -S tests/fuzz -B build-fuzz $(GEN) >/dev/null && \
	  cmake --build build-fuzz -j $(JOBS); \
	else echo "clang++ not found: fuzz targets skipped"; fi

test: deps fuzz-build
	cmake -S . -B build $(GEN) -DTV_SANITIZE=ON >/dev/null
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

bench: build
	scripts/bench.sh

clean:
	rm -rf build build-fuzz build-bench
