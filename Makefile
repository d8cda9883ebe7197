# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Warnings are errors under CI (CI=true) and on request (WERROR=ON); a user's newer compiler
# may know warnings ours does not, and should still build.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps build run test bench fuzz clean

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORN_WERROR=$(WERROR)

build: deps $(BUILD)/build.ninja
	@./scripts/ccache-rate.sh start $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)
	@./scripts/ccache-rate.sh report $(BUILD)

run: build
	./$(BUILD)/app/vorn $(ARGS)

test: deps
	./scripts/install-deps.sh --peers
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORN_WERROR=$(WERROR)
	@./scripts/ccache-rate.sh start $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target vorn_tests
	@./scripts/ccache-rate.sh report $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	./scripts/run-benchmarks.sh $(BUILD)

# Fuzzing uses clang's libFuzzer with ASan and UBSan (clang 19 is installed when
# missing). Each target runs FUZZ_SECONDS or FUZZ_RUNS executions, whichever
# comes first, FUZZ_JOBS targets at a time; FUZZ_TARGETS names some of them.
# `make test` replays every checked-in seed and crash input without a fuzzer.
FUZZ_SECONDS ?= 600
FUZZ_RUNS ?= 10000000
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?=
fuzz:
	./scripts/install-deps.sh --fuzz
	CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_JOBS=$(FUZZ_JOBS) ./scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) build-fuzz
