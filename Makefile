# The two everyday commands: `make run` builds the release benchmark and runs it
# in the current directory; `make test` builds and runs every test.
MAKEFLAGS += --no-print-directory
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: run build test bench clean windows windows64 i686 aarch64 test-cross test-win32 test-win64 \
        test-i686 test-aarch64 test-emulated

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j 2

run: build
	./$(BUILD)/whetstone

test: build
	cd $(BUILD) && ctest --output-on-failure
	$(MAKE) --no-print-directory test-cross

bench: build
	./$(BUILD)/bench/loop_bench

clean:
	rm -rf $(BUILD) build-win32 build-win64 build-i686 build-aarch64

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
# 32-bit half needs QEMU 10, which .ci/run installs).
CROSS_HOST = tests/cross/setup_host.sh
.PHONY: cross-runs

windows: cross-build-win32
windows64: cross-build-win64
i686: cross-build-i686
aarch64: cross-build-aarch64

cross-build-%:
	cmake --preset $* >/dev/null
	cmake --build --preset $*

# WHETSTONE_CTEST_ARGS, from setup_host.sh, keeps the run to what needs no run
# of the build's programs where they cannot run here.
cross-test-%: cross-build-%
	ctest --preset $* $(WHETSTONE_CTEST_ARGS)

test-win32 test-win64 test-i686 test-aarch64:
	$(CROSS_HOST) $(@:test-%=%) -- $(MAKE) cross-test-$(@:test-%=%)

cross-emulated-%:
	$(CROSS_HOST) --emulated $* -- $(MAKE) cross-test-$*

# One after another, each to its end, whatever the others did.
CROSS_RUNS = test-i686 test-win32 test-win64 test-aarch64
cross-runs:
	@WHETSTONE_CROSS_SUMMARY=$$(mktemp) && date +%s >$$WHETSTONE_CROSS_SUMMARY && \
	export WHETSTONE_CROSS_SUMMARY && status=0 && \
	for run in $(CROSS_RUNS); do $(MAKE) $$run || status=1; done; \
	$(CROSS_HOST) --summary || status=1; exit $$status

test-cross:
	@$(MAKE) cross-runs CROSS_RUNS="test-i686 test-win32 test-win64 test-aarch64 cross-emulated-i686 cross-emulated-win32"

test-emulated:
	@WHETSTONE_EMULATE_32BIT=1 $(MAKE) cross-runs CROSS_RUNS="test-i686 test-win32 cross-emulated-i686 cross-emulated-win32"
