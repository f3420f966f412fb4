# Tollvane: `make demo` builds the door and starts a local demo session;
# `make test` builds it with the sanitizers and runs every test.
#
# Build directories (each keeps its own settings, so switching between the
# targets never rebuilds everything):
#   build/        the plain build: make demo, make bench, make install, and
#                 where make deb leaves the package
#   build-test/   the tested build: sanitizers on, warnings are errors
#   build-deb/    the package's build (Debian's compiler flags, /usr)
#   build-fuzz/   the fuzz targets (clang)
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
BUILD_TYPE ?= RelWithDebInfo
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: deps deps-build deps-bench deps-package deps-test configure build demo test \
	fuzz-build bench install uninstall deb clean

# Each target installs only the Debian packages it needs
# (scripts/install-deps.sh names the sets).
deps: deps-test
deps-build:
	@scripts/install-deps.sh build
deps-bench:
	@scripts/install-deps.sh bench
deps-package:
	@scripts/install-deps.sh package
deps-test:
	@scripts/install-deps.sh test

configure: deps-build
	cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTV_SANITIZE=OFF \
	  -DTV_WERROR=OFF -DTV_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null

build: configure
	cmake --build build -j $(JOBS)

# Only the programs the demo runs.
demo: configure
	cmake --build build -j $(JOBS) --target tollvane tlvn-mkdrop tlvn-setup
	scripts/demo.sh

fuzz-build: deps-test
	@if command -v clang++ >/dev/null 2>&1 && [ -f tests/fuzz/CMakeLists.txt ]; then \
	  CXX=clang++ cmake -S tests/fuzz -B build-fuzz $(GEN) >/dev/null && \
	  cmake --build build-fuzz -j $(JOBS); \
	else echo "clang++ not found: fuzz targets skipped"; fi

test: deps-test fuzz-build
	cmake -S . -B build-test $(GEN) -DTV_SANITIZE=ON -DTV_WERROR=ON -DTV_TESTS=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# make bench [TV_OPENDOORS=/path/to/an/OpenDoors/checkout] [TV_PERF_DIR=...]:
# with TV_OPENDOORS the side-by-side figures include the peer door.
bench: deps-bench build
	TV_OPENDOORS="$(TV_OPENDOORS)" TV_PERF_DIR="$(TV_PERF_DIR)" scripts/bench.sh

# make install [PREFIX=/usr/local] [DESTDIR=/staging]. Under sudo the files
# that the install writes into build/ are given back to the owner of this
# directory, so that a later make build as that user still works.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"
	@scripts/give-back-build.sh build

# Removes what make install put there (build/install_manifest.txt lists it),
# and the directories of its own it leaves empty.
uninstall:
	@scripts/uninstall.sh build "$(DESTDIR)"

# build/tollvane_<version>_<arch>.deb
deb: deps-package
	TV_JOBS=$(JOBS) scripts/make-deb.sh build-deb build
	@scripts/give-back-build.sh build build-deb

clean:
	rm -rf build build-test build-deb build-fuzz build-bench
