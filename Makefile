# Entry points for people and CI. Every target installs what it needs beyond the stock tools.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test demo install clean test-sanitize test-memcheck \
	test-threads test-faults fuzz windows windows-package test-windows bench bench-instructions \
	bench-windows format format-check package test-package

all: build

# The stock machine has these; a bare one gets them here.
deps:
	@scripts/ensure-packages cmake g++ make libgtest-dev python3 pkg-config nlohmann-json3-dev \
	  abigail-tools

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@tools/demo.sh $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer; the first report
# fails the run.
test-sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DWEXLCALC_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The unit tests under valgrind's memcheck: any leak or invalid access fails.
test-memcheck: build
	@scripts/ensure-packages valgrind
	@scripts/memcheck $(BUILD) $(JOBS)

# The library under ThreadSanitizer (build-threads/): the unit tests in one process, then the
# stress program's threads in different locales converting, calculating, racing the first
# DllGetClassObject and handing in-process images around. The first report fails the run.
THREAD_ROUNDS ?= 1000
test-threads: deps
	@cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLCALC_SANITIZE_THREADS=ON \
	  -DWEXLCALC_BUILD_TOOLS=OFF -DWEXLCALC_INSTALL=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-threads -j $(JOBS) --target wexlcalc_tests wexlcalc_thread_stress
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  build-threads/tests/wexlcalc_tests --gtest_brief=1
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  build-threads/tests/wexlcalc_thread_stress --rounds $(THREAD_ROUNDS) --races 50

# Allocation failures injected one by one over the library's allocating paths, the readers'
# heap per image byte on hostile images, and deep trees (tests/faults/, CTest label faults).
test-faults: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L faults

# Every fuzz target for FUZZ_SECONDS seconds, JOBS of them at a time (libFuzzer with clang),
# then the calculator's differential test with a fresh seed.
fuzz: deps
	@scripts/ensure-packages clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWEXLCALC_BUILD_FUZZ=ON -DWEXLCALC_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzz build-fuzz $(FUZZ_SECONDS) $(JOBS)

# Benchmarks against peer libraries at the default build's flags, on one core: first the peers
# at their best (libmpdec, msgpack-c into a reserved buffer, std::sort with an inline fold,
# a 128-bit integer as the limit), every side timed BENCH_REPS times in random interleaving,
# then the Google Benchmark table the same way. Each time is the median of the repetitions.
BENCH_REPS ?= 7
bench: deps
	@scripts/ensure-packages libbenchmark-dev libboost-dev libmsgpack-dev pkg-config valgrind
	@scripts/ensure-libmpdec build-bench/libmpdec
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLCALC_BUILD_BENCH=ON \
	  -DWEXLCALC_BUILD_TESTS=OFF -DWEXLCALC_LIBMPDEC_SOURCE=$(CURDIR)/build-bench/libmpdec \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@build-bench/bench/wexlcalc_instructions --time $(BENCH_REPS) $(if $(BENCH_FILTER),'$(BENCH_FILTER)')
	@build-bench/bench/wexlcalc_bench --benchmark_out=build-bench/bench.json \
	  --benchmark_out_format=json --benchmark_repetitions=$(BENCH_REPS) \
	  --benchmark_enable_random_interleaving=true \
	  $(if $(BENCH_FILTER),'--benchmark_filter=$(BENCH_FILTER)') $(BENCH_FLAGS) >/dev/null
	@scripts/bench-table build-bench/bench.json

# Instructions and allocations per operation under callgrind, ours and the peer's (libmpdec for
# the decimal rows, msgpack-c and memcpy for images, std::sort for sorts): these counts hold
# while the machine's speed does not. The rows are bench/instructions/*_rows.cpp.
bench-instructions: deps
	@scripts/ensure-packages libmsgpack-dev pkg-config valgrind libbenchmark-dev
	@scripts/ensure-libmpdec build-bench/libmpdec
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLCALC_BUILD_BENCH=ON \
	  -DWEXLCALC_BUILD_TESTS=OFF -DWEXLCALC_LIBMPDEC_SOURCE=$(CURDIR)/build-bench/libmpdec \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-bench -j $(JOBS) --target wexlcalc_instructions
	@scripts/bench-instructions build-bench/bench/wexlcalc_instructions build-bench/callgrind \
	  $(if $(BENCH_FILTER),'$(BENCH_FILTER)')

# The Windows DLLs, cross-built with mingw-w64 (installs the toolchains and Wine): the 32-bit
# one in WIN_BUILD, the 64-bit one in WIN64_BUILD.
WIN_BUILD ?= build-win
WIN64_BUILD ?= build-win64
windows:
	@scripts/ensure-windows-tools
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DWEXLCALC_BUILD_WEXL_IMAGE=OFF \
	  -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run $(CMAKE_FLAGS) >/dev/null
	@cmake -S . -B $(WIN64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DWEXLCALC_BUILD_WEXL_IMAGE=OFF \
	  -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@cmake --build $(WIN64_BUILD) -j $(JOBS)

# The Windows download, dist/WexlCalc-VERSION-windows.zip: both DLLs with their assembly
# manifests, the type library, the header, the registration scripts, samples and README.txt.
WIN_PACKAGE = dist/WexlCalc-$(shell head -n 1 VERSION)-windows.zip
windows-package: windows
	@scripts/windows-package $(WIN_BUILD) $(WIN64_BUILD) $(WIN_PACKAGE)

# Both DLLs under Wine, in one 64-bit prefix: unit tests on the real OLE Automation library,
# registration in each registry view, script clients of both bitnesses in two locales, and the
# conversion comparison with our own layer; the export tables against the committed lists;
# then the package, unpacked into a fresh prefix, as a user meets it.
test-windows: windows-package build
	@WEXLCALC_PACKAGE=$(WIN_PACKAGE) scripts/test-windows $(WIN_BUILD) $(WIN64_BUILD) $(BUILD) $(JOBS)

# Debian packages by CPack (build-package/packages/*.deb): libwexlcalc1 (the SONAME's runtime),
# libwexlcalc-dev and wexlcalc (tools, manual pages, documents, examples), built for /usr.
# test-package unpacks them into a scratch root and runs the tools and both kinds of consumer
# from there (scripts/test-package).
PACKAGE_BUILD ?= build-package
package: deps
	@scripts/ensure-packages dpkg-dev
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_SKIP_INSTALL_RPATH=ON -DWEXLCALC_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@rm -f $(PACKAGE_BUILD)/packages/*.deb
	@cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(PACKAGE_BUILD)/packages/*.deb

test-package: package
	@scripts/test-package $(PACKAGE_BUILD)/packages

# Every C++ file git tracks against .clang-format: format-check lists the ones that differ and
# fails, format rewrites them.
format-check:
	@scripts/ensure-packages clang-format
	@scripts/check-format

format:
	@scripts/ensure-packages clang-format
	@scripts/check-format --fix

# The cost of a script call (Calculate + GetCalcResult) under Wine, as a ratio to a
# Scripting.Dictionary call pair measured in the same script and run.
bench-windows: windows
	@scripts/bench-windows $(WIN_BUILD) $(WIN64_BUILD) $(BENCH_PAIRS) $(BENCH_ROUNDS)

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(WIN64_BUILD) build-sanitize build-threads build-fuzz build-bench dist
