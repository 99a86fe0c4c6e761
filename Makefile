# The two everyday commands: `make run` builds the release benchmark and runs it
# in the current directory; `make test` builds and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: run build test bench clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j 2

run: build
	./$(BUILD)/whetstone

test: build
	cd $(BUILD) && ctest --output-on-failure

bench: build
	./$(BUILD)/bench/loop_bench

clean:
	rm -rf $(BUILD)
