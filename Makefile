# Set-up, build and test of Kestrelon.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# CI turns every compiler warning into an error.
ifdef CI
CMAKE_FLAGS += -DKESTRELON_WERROR=ON
endif

.PHONY: deps configure build test unit sanitize run demo format format-check clean

deps:
	bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: deps
	$(MAKE) build
	$(BUILD)/kestrelon

# The program in a temporary home with a demo scale fed by tools/indicator-sim on 127.0.0.1.
demo: deps
	$(MAKE) build
	bash app/demo $(BUILD)

# The fast loop: only the tests that need no process, pty, socket or browser.
unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
sanitize: deps
	$(MAKE) build BUILD=build-sanitize CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELON_SANITIZE=ON -DKESTRELON_BENCH=OFF"
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# Every C++ file in the style of .clang-format; CI fails on a file that is not.
format:
	bash scripts/check-format --fix

format-check:
	bash scripts/check-format

clean:
	rm -rf $(BUILD)
