# The two commands of the README: `make run` and `make test`. Both install what is missing.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Seconds each fuzz target runs for `make fuzz`; CI runs them for less.
FUZZ_SECONDS ?= 600

# The sanitizer builds: clang, optimised enough to run the fuzz targets at speed, with
# symbols for the reports.
CLANG_CMAKE = CC=clang CXX=clang++ cmake -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DBEARINGSCOPE_WITH_BENCH=OFF
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp:print_suppressions=0 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: deps configure build run test sanitize sanitize-build fuzz tsan soak bench package format \
  format-check clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	$(BUILD_DIR)/app/bearingscope

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Every test, the window's included, under AddressSanitizer and UndefinedBehaviorSanitizer.
# The same build holds the fuzz targets.
sanitize-build: deps
	$(CLANG_CMAKE) -S . -B $(ASAN_DIR) -DBEARINGSCOPE_SANITIZE=address,undefined \
	  -DBEARINGSCOPE_FUZZ=ON
	cmake --build $(ASAN_DIR) -j$(JOBS)

sanitize: sanitize-build
	cd $(ASAN_DIR) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Each fuzz target for FUZZ_SECONDS (CI: `make fuzz FUZZ_SECONDS=30`).
fuzz: sanitize-build
	$(SANITIZER_ENV) fuzz/run $(ASAN_DIR) $(FUZZ_SECONDS)

# The capture queue and the sources that feed it from their own threads, and the analysis
# of many files on several jobs, under ThreadSanitizer.
tsan: deps
	$(CLANG_CMAKE) -S . -B $(TSAN_DIR) -DBEARINGSCOPE_SANITIZE=thread -DBEARINGSCOPE_WITH_GUI=OFF
	cmake --build $(TSAN_DIR) -j$(JOBS) --target audio_tests batch_tests
	cd $(TSAN_DIR)/tests/audio && $(SANITIZER_ENV) ctest --output-on-failure
	cd $(TSAN_DIR)/tests/batch && $(SANITIZER_ENV) ctest --output-on-failure

# An hour of simulated sound through the listening station, recorded with roll-over
# (CI runs five minutes of it as part of `make test`).
soak: build
	cd $(BUILD_DIR)/tests/soak && SOAK_SECONDS=3600 SOAK_SPEED=20 ./soak_tests

# BENCH_BASE=COMMIT also builds that commit (bench/build_base.sh) and measures it beside this
# build, round by round: the --analyze figures, the other benchmarks and the window.
bench: build
	for b in $(BUILD_DIR)/bench/bench_*; do $$b --benchmark_min_time=0.5; done
	base=$$(if [ -n "$(BENCH_BASE)" ]; then bench/build_base.sh $(BENCH_BASE); fi) && \
	/usr/bin/python3 bench/analyze_figures.py $(BUILD_DIR) $${base:+--base $$base} && \
	if [ -n "$$base" ]; then \
	  bench/window_compare.sh $(BUILD_DIR)/app/bearingscope $$base/app/bearingscope; \
	else bench/window_cpu.sh 20; fi
	@echo "The window listening with a square of four, View > Array open (at most 0.15 CPU-s per audio-s):"
	WINDOW_ARRAY=bench/square-array.ini bench/window_cpu.sh 20
	/usr/bin/python3 bench/analyze_batch.py $(BUILD_DIR)/app/bearingscope
	/usr/bin/python3 bench/peer_correlate.py $(BUILD_DIR)/bench/bench_correlator $(BUILD_DIR)/app/bearingscope
	/usr/bin/python3 bench/room_accuracy.py $(BUILD_DIR)/app/bearingscope
	/usr/bin/python3 bench/subsample_accuracy.py $(BUILD_DIR)/app/bearingscope
	/usr/bin/python3 bench/array_accuracy.py $(BUILD_DIR)/app/bearingscope

# The Debian package, bearingscope_<version>_<arch>.deb in $(BUILD_DIR), made from the Release build.
package: build
	cmake --build $(BUILD_DIR) --target package

SOURCES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h')

format:
	@clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR)
