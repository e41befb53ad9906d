# Set-up, build and test of Kestrelon.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test run demo clean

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

clean:
	rm -rf $(BUILD)
