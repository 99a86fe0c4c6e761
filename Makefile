# The two everyday commands: `make run` sets up what the program needs,
# builds it alone and runs it in the current directory; `make test` sets up
# what the tests need and runs every test. tools/setup.sh installs the
# missing Debian packages (as root, or through sudo; otherwise it prints the
# command and stops).
MAKEFLAGS += --no-print-directory
BUILD ?= build
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# Under CI the package and a new Debian root are checked too.
CHECK_PACKAGE ?= $(if $(filter true,$(CI)),1,0)

.PHONY: run build program installable test bench clean install deb test-package test-fresh setup-run setup-test \
        windows windows64 i686 aarch64 test-cross test-win32 test-win64 test-i686 test-aarch64 \
        test-emulated

setup-run:
	@tools/setup.sh run

setup-test:
	@tools/setup.sh test

# The program alone: no tests, no GoogleTest.
program: setup-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=OFF -DWHETSTONE_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target whetstone -j 2

run: program
	./$(BUILD)/whetstone

build: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=ON -DWHETSTONE_BENCH=ON \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j 2

test: build
	cd $(BUILD) && ctest --output-on-failure
	$(MAKE) test-cross
ifeq ($(CHECK_PACKAGE),1)
	$(MAKE) test-package
	$(MAKE) test-fresh
endif

bench: build
	./$(BUILD)/bench/loop_bench

# The program with its manual page (made by help2man from its own help).
installable:
	@tools/setup.sh install
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_TESTS=OFF -DWHETSTONE_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) --target whetstone whetstone_manual -j 2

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
	rm -rf $(BUILD) build-win32 build-win64 build-i686 build-aarch64

# The cross builds: build-win32/whetstone.exe, the self-contained 32-bit
# Windows executable (MinGW-w64 i686), build-win64/whetstone.exe, the same for
# 64-bit Windows, and build-i686/whetstone for 32-bit Linux (g++-i686-linux-gnu).
# Their tests run the unit tests and one real run of the program: under Wine
# for Windows; the 32-bit ones natively, or under qemu-i386 where the kernel
# cannot run them, and where it can, once more under qemu-i386, the win32 ones
# under Wine there (tests/cross/run_cross_tests.sh).
# `make test-emulated` runs the i686 and win32 tests under qemu-i386 on any
# machine (Wine's 32-bit half needs QEMU 10, which .ci/run installs).
# build-aarch64/whetstone is the static 64-bit ARM Linux program, tested under
# qemu-aarch64-static.
CROSS_FLAGS = -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_GTEST_FROM_SOURCE=ON -DWHETSTONE_BENCH=OFF

windows:
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-win32 -j 2

windows64:
	cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-win64 -j 2

i686:
	cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-i686 -j 2

aarch64:
	cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-aarch64 -j 2

test-cross:
	tests/cross/run_cross_tests.sh i686 win32 win64 aarch64

test-win32:
	tests/cross/run_cross_tests.sh win32

test-win64:
	tests/cross/run_cross_tests.sh win64

test-i686:
	tests/cross/run_cross_tests.sh i686

test-emulated:
	WHETSTONE_EMULATE_32BIT=1 tests/cross/run_cross_tests.sh i686 win32

test-aarch64:
	tests/cross/run_cross_tests.sh aarch64
