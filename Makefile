# Set-up, build and test of Kestrelon.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# CI turns every compiler warning into an error.
ifdef CI
CMAKE_FLAGS += -DKESTRELON_WERROR=ON
endif

.PHONY: deps configure build test unit sanitize clean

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

# The fast loop: only the tests that need no process, pty, socket or browser.
unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
sanitize: deps
	$(MAKE) build BUILD=build-sanitize CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRELON_SANITIZE=ON -DKESTRELON_BENCH=OFF"
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD)
