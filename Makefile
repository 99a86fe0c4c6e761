# The two everyday commands: `make run` builds the release benchmark and runs it
# in the current directory; `make test` builds and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: run build test bench clean windows i686 test-32bit test-win32 test-i686

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j 2

run: build
	./$(BUILD)/whetstone

test: build
	cd $(BUILD) && ctest --output-on-failure
	$(MAKE) --no-print-directory test-32bit

bench: build
	./$(BUILD)/bench/loop_bench

clean:
	rm -rf $(BUILD) build-win32 build-i686

# The 32-bit x86 builds: build-win32/whetstone.exe, a self-contained Windows
# executable cross-compiled with MinGW-w64, and build-i686/whetstone for Linux.
# Their tests run the unit tests and one real run of the program, natively for
# i686 and under Wine for Windows (tests/x86_32/run_32bit_tests.sh).
CROSS_FLAGS = -DCMAKE_BUILD_TYPE=Release -DWHETSTONE_GTEST_FROM_SOURCE=ON -DWHETSTONE_BENCH=OFF

windows:
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-win32 -j 2

i686:
	cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake $(CROSS_FLAGS) >/dev/null
	cmake --build build-i686 -j 2

test-32bit:
	tests/x86_32/run_32bit_tests.sh i686 win32

test-win32:
	tests/x86_32/run_32bit_tests.sh win32

test-i686:
	tests/x86_32/run_32bit_tests.sh i686
