# The two everyday commands: `make run` sets up what the program needs,
# builds it alone and runs it in the current directory; `make test` sets up
# what the tests need and runs every test. tools/setup.sh installs the
# missing Debian packages (as root, or through sudo; otherwise it prints the
# command and stops).
MAKEFLAGS += --no-print-directory
.DEFAULT_GOAL := all
BUILD ?= build
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# New build folders are made for Ninja (tools/setup.sh installs it), which
# starts the next compile as soon as one ends; a folder made before keeps the
# generator it was made with. Exported, so the presets of the cross builds
# and the builds the tests make themselves use it too.
export CMAKE_GENERATOR ?= Ninja
# Under CI the package and a new Debian root are checked too.
CHECK_PACKAGE ?= $(if $(filter true,$(CI)),1,0)
# Under CI a warning in the program's own sources fails the native builds.
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)
# The program's own builds (make, make run, make mpi, make install) run a
# compile on every core this process may use; the test builds keep two.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all help check run build program installable test bench clean install deb test-package test-fresh \
        test-sanitize tidy \
        setup-run setup-test \
        mpi test-mpi \
        windows windows64 i686 aarch64 test-cross test-win32 test-win64 test-i686 test-aarch64 \
        test-emulated

# `make` alone: the program, and how to run it.
all: program
	@echo 'Built $(BUILD)/whetstone. Run it here with ./$(BUILD)/whetstone (about 12 s),'
	@echo 'or `make run`; ./$(BUILD)/whetstone --help lists the options, `make help` the targets.'

help:
	@echo 'make          build $(BUILD)/whetstone (the program alone) and say how to run it'
	@echo 'make run      build it and run it here: a report is appended to Whets.txt'
	@echo 'make test     build everything, cross builds included, and run every test'
	@echo 'make check    the native tests alone, for a quick check while working'
	@echo 'make tidy     the sources against .clang-tidy'"'"'s checks'
	@echo 'make bench    the loops'"'"' micro-benchmarks'
	@echo 'make mpi      the program with cluster runs (--mpi), in $(MPI_BUILD)'
	@echo 'make windows  the 32-bit Windows program (make windows64: 64-bit);'
	@echo '              make windows-zip: its .zip with a README.txt of its own'
	@echo 'make install  install under PREFIX (now $(PREFIX)); make deb: a Debian package'
	@echo 'make clean    remove every build folder'
	@echo 'Each target first installs the Debian packages it needs (tools/setup.sh).'

setup-run:
	@tools/setup.sh run

setup-test:
	@tools/setup.sh test

# The program alone: no tests, no GoogleTest.
program: setup-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=OFF -DWHETSTONE_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target whetstone -j $(JOBS)

run: program
	./$(BUILD)/whetstone

build: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=ON -DWHETSTONE_BENCH=ON \
	  -DWHETSTONE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j 2

# The native tests alone, two at a time.
check: build
	cd $(BUILD) && ctest -j 2 --output-on-failure

test: check
	$(MAKE) test-sanitize
	$(MAKE) test-mpi
	$(MAKE) test-cross
ifeq ($(CHECK_PACKAGE),1)
	$(MAKE) test-package
	$(MAKE) test-fresh
endif

# The native unit and program tests once more, the program and tests built
# with AddressSanitizer and UBSan (build-sanitize): any finding fails them.
test-sanitize: setup-test
	cmake --preset sanitize -DWHETSTONE_WERROR=$(WERROR) >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize

# The sources against .clang-tidy's checks, over every file of src/.
tidy: setup-test
	tools/tidy.sh

# The program with cluster runs (--mpi), built with OpenMPI in build-mpi:
# mpirun -np N build-mpi/whetstone --mpi. Only this build needs or links MPI.
MPI_BUILD = build-mpi
mpi:
	@tools/setup.sh mpi
	cmake -S . -B $(MPI_BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_MPI=ON -DWHETSTONE_TESTS=OFF \
	  -DWHETSTONE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(MPI_BUILD) --target whetstone -j $(JOBS)

# The MPI build's own tests (label mpi): real MPI jobs on this machine and the
# options and writers of cluster runs; only what they need is built.
test-mpi: setup-test
	cmake -S . -B $(MPI_BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_MPI=ON -DWHETSTONE_TESTS=ON \
	  -DWHETSTONE_BENCH=OFF -DWHETSTONE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(MPI_BUILD) --target whetstone mpi_tests -j 2
	cd $(MPI_BUILD) && ctest -L mpi --output-on-failure

bench: build
	./$(BUILD)/bench/loop_bench

# The program with its manual page.
installable:
	@tools/setup.sh install
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=OFF -DWHETSTONE_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target whetstone whetstone_manual -j $(JOBS)

# Installs the program, its manual page, the bash completion, the README and
# the docs under PREFIX.
install: installable
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/packages.
deb: installable
	cd $(BUILD) && cpack -G DEB -B packages >/dev/null
	@ls $(BUILD)/packages/*.deb

# Installs the package on this machine, runs and finds what it installed, and
# removes it again, which must leave none of its files behind.
test-package: deb
	tools/check_package.sh $(BUILD)/packages/whetstone_*.deb

# A new minimal Debian root that has only make and git: the repository cloned
# into it, `make run` there, and its report read back whole.
test-fresh:
	@tools/setup.sh fresh
	tools/test_fresh.sh run

clean:
	rm -rf $(BUILD) $(MPI_BUILD) build-sanitize build-win32 build-win64 build-i686 build-aarch64

# The cross builds, each a preset of CMakePresets.json: build-win32/whetstone.exe,
# the self-contained 32-bit Windows executable (MinGW-w64 i686),
# build-win64/whetstone.exe, the same for 64-bit Windows, build-i686/whetstone
# for 32-bit Linux (g++-i686-linux-gnu), and build-aarch64/whetstone, the
# static 64-bit ARM Linux program.
# Each build's ctest is its whole test run: the unit tests, real runs of the
# program, the checks of its executable, and how this machine runs it
# (host_ready). tests/cross/setup_host.sh prepares the machine around the run:
# qemu-i386 for the 32-bit programs where the kernel cannot run them, a Wine
# prefix for the Windows ones; aarch64 runs under qemu-aarch64-static.
# Where 32-bit code runs natively, test-cross runs the i686 and win32 tests once
# more under qemu-i386, in a user namespace (WHETSTONE_EMULATE_32BIT=i686 keeps
# i686 alone there, 0 none); `make test-emulated` asks for that pass (Wine's
# 32-bit half needs QEMU 10, which tools/setup.sh installs).
CROSS_HOST = tests/cross/setup_host.sh
# make runs every recipe line that names the MAKE variable even under `make -n`;
# these lines also run setup_host.sh, which registers emulators and makes Wine
# prefixes, so they name the same make through another variable and a dry
# run only prints them.
CROSS_MAKE = $(MAKE)
.PHONY: cross-runs windows-zip

windows: cross-build-win32
windows64: cross-build-win64
i686: cross-build-i686
aarch64: cross-build-aarch64

cross-build-%:
	cmake --preset $* >/dev/null
	cmake --build --preset $*

# The Windows .zip: the executable beside README.txt and the other texts, CR LF.
windows-zip: cross-build-win32
	cd build-win32 && cpack -G ZIP -B packages >/dev/null && ls $$PWD/packages/*.zip

# WHETSTONE_CTEST_ARGS, from setup_host.sh, keeps the run to what needs no run
# of the build's programs where they cannot run here.
cross-test-%: cross-build-%
	@tests/cross/setup_host.sh --wait-for-prefix
	ctest --preset $* $(WHETSTONE_CTEST_ARGS)

test-win32 test-win64 test-i686 test-aarch64:
	$(CROSS_HOST) $(@:test-%=%) -- $(CROSS_MAKE) cross-test-$(@:test-%=%)

cross-emulated-%:
	$(CROSS_HOST) --emulated $* -- $(CROSS_MAKE) cross-test-$*

# One after another, each to its end, whatever the others did.
CROSS_RUNS = test-i686 test-win32 test-win64 test-aarch64
cross-runs:
	@WHETSTONE_CROSS_SUMMARY=$$(mktemp) && date +%s >$$WHETSTONE_CROSS_SUMMARY && \
	export WHETSTONE_CROSS_SUMMARY && status=0 && \
	for run in $(CROSS_RUNS); do $(CROSS_MAKE) $$run || status=1; done; \
	$(CROSS_HOST) --summary || status=1; exit $$status

test-cross:
	@$(MAKE) cross-runs CROSS_RUNS="test-i686 test-win32 test-win64 test-aarch64 cross-emulated-i686 cross-emulated-win32"

test-emulated:
	@WHETSTONE_EMULATE_32BIT=1 $(MAKE) cross-runs CROSS_RUNS="test-i686 test-win32 cross-emulated-i686 cross-emulated-win32"
