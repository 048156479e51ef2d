# Top-level convenience targets over CMake. `make run` and `make test` do all set-up on a fresh
# Debian machine (packages are installed when missing).
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench bench-process fuzz clean

deps:
	@bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DSANITIZE=$(SANITIZE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the runner and the system it links: a fresh clone plays its first job without building
# the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target nandjob
	./$(BUILD)/tools/nandjob

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/benchmarks

# Whole processes: a full job against the floor of reading its image and writing its devices.
bench-process: configure
	cmake --build $(BUILD) -j $(JOBS) --target nandjob process_floor
	bash bench/process_ratio.sh $(BUILD)

# The fuzz targets, built with clang and the sanitizers, each run FUZZ_SECONDS from its seed
# corpus (new inputs go to a scratch folder; the tree's corpus is only read).
FUZZ_SECONDS ?= 30
FUZZ_TARGETS = fuzz_job_options fuzz_scheme_params fuzz_device_tables fuzz_image_files
fuzz:
	@bash tools/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZ=ON -DBUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  scratch=$$(mktemp -d); \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  ./build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/$$t- $$scratch fuzz/corpus/$$t > build-fuzz/$$t.log 2>&1 \
	    || { tail -60 build-fuzz/$$t.log; rm -rf $$scratch; exit 1; }; \
	  grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec" build-fuzz/$$t.log; \
	  rm -rf $$scratch; \
	done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
