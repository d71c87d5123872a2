# The two commands of the README:
#   make run   installs what building and running need, builds, starts the program
#   make test  installs what the tests need too, builds, runs every test
# Without make's "Entering directory" lines around each step.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# CI turns warnings into errors.
ifdef CI
CMAKE_FLAGS += -DSAPIENTA_WERROR=ON
endif

.PHONY: all deps configure build program run test clean bench

all: build

# The Debian packages: those for building and running (DEPS=run), or those
# and the ones the tests need (all).
DEPS ?= all
deps:
	@./tools/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 || { cat $(BUILD).configure.log; exit 1; }

build: CMAKE_FLAGS += -DBUILD_TESTING=ON
build: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@# The benchmark programs are not run here, but they are built, so that
	@# they follow every change of the interfaces they use.
	@cmake --build $(BUILD) -j $(JOBS) --target bench_programs

# Only the program, with only what building and running it need: a fresh
# tree is configured without the tests (make test adds them later).
program: DEPS = run
program: CMAKE_FLAGS += $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sapienta

run: program
	./$(BUILD)/sapienta

# ---- installing (README, "Installing")
# make install: the program, its menu entry, icons, metadata, manual page and
# README under the prefix (/usr/local unless PREFIX=... is given; DESTDIR=...
# stages). make uninstall removes what the last make install put in place,
# and the folders it made once they are empty.
# make package: a hardened Release .deb for /usr from its own tree; its
# timestamps are the changelog's unless SOURCE_DATE_EPOCH says otherwise, so
# two runs give the same bytes.
PREFIX ?=
DEB_BUILD ?= build-deb
.PHONY: install uninstall package
install: CMAKE_FLAGS += $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(PREFIX))
install: program
	cmake --install $(BUILD)

uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/SapientaUninstall.cmake

package: DEPS = run
package: export SOURCE_DATE_EPOCH ?= $(shell dpkg-parsechangelog -l packaging/changelog -STimestamp 2>/dev/null)
package: deps
	@cmake -S . -B $(DEB_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DBUILD_TESTING=OFF -DSAPIENTA_TREE_README=OFF > $(DEB_BUILD).configure.log 2>&1 || { cat $(DEB_BUILD).configure.log; exit 1; }
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target sapienta
	@cd $(DEB_BUILD) && cpack -G DEB

# Sanitizer build (ASan + UBSan): the unit and logic tests once more; any report fails.
ASAN_BUILD ?= build-asan
.PHONY: test-asan
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DSAPIENTA_SANITIZE=ON > $(ASAN_BUILD).configure.log 2>&1 || { cat $(ASAN_BUILD).configure.log; exit 1; }
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target sapienta_unit_tests
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit --timeout 600

test: build test-asan
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD) $(BUILD).configure.log

# ---- benchmarks (bench/README.md): a Release build of its own, then the runs
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > $(BENCH_BUILD).configure.log 2>&1 || { cat $(BENCH_BUILD).configure.log; exit 1; }
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_programs
	@./bench/run.sh $(BENCH_BUILD)
