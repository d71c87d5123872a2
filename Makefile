# The two commands of the README:
#   make run   installs what is missing, builds, starts the program
#   make test  installs what is missing, builds, runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# CI turns warnings into errors.
ifdef CI
CMAKE_FLAGS += -DSAPIENTA_WERROR=ON
endif

.PHONY: all deps configure build run test clean bench

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > $(BUILD).configure.log 2>&1 || { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests need not be built to run it.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sapienta
	./$(BUILD)/sapienta

# ---- installing (README, "Installing")
# make install: the program, its menu entry, icons, metadata and README under
# the configured prefix (/usr/local unless PREFIX=... is given; DESTDIR=...
# stages). The About box names the README by its full path, hence the prefix
# is set at configure time. make package: a .deb for /usr from its own tree.
PREFIX ?=
DEB_BUILD ?= build-deb
.PHONY: install package
install: CMAKE_FLAGS += $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(PREFIX))
install: build
	cmake --install $(BUILD)

package: deps
	@cmake -S . -B $(DEB_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > $(DEB_BUILD).configure.log 2>&1 || { cat $(DEB_BUILD).configure.log; exit 1; }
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
