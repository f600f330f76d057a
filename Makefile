# Builds the plug-in natively and as the 32-bit Windows DLL, runs every
# test, and runs the demo. Each target installs what it needs first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20
DEMO := build/demo

.PHONY: all deps native win32 check test-native test-win32 test-sanitizers test-cli \
        test-aarch64 fuzz fuzz-smoke bench coverage demo clean

all: native win32

deps:
	@scripts/install-deps

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

check: test-native test-win32 test-cli test-sanitizers test-aarch64 fuzz-smoke
	@echo "make check: every test passed"

test-native: native
	ctest --preset native

test-win32: win32
	ctest --preset win32

test-cli: native win32
	CE2BP_CLI="$(CURDIR)/scripts/wine-run $(CURDIR)/build/win32/ce2bp.exe" CE2BP_CLI_WINDOWS=1 \
	  build/native/tests/cli_tests

test-sanitizers: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target concurrency_tests
	ctest --preset tsan

# The native build for 64-bit ARM, cross-built and run under qemu-aarch64.
test-aarch64: deps
	cmake --preset aarch64 >/dev/null
	cmake --build --preset aarch64 -j $(JOBS)
	ctest --preset aarch64

fuzz-smoke: native
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)

fuzz: native
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run-fuzzer build/fuzz/fuzz_exports build/native/make_2bp $(FUZZ_SECONDS)

bench: deps
	cmake --preset native -DCE2BP_BENCHMARKS=ON >/dev/null
	cmake --build --preset native -j $(JOBS)
	cmake --preset win32 -DCE2BP_BENCHMARKS=ON >/dev/null
	cmake --build --preset win32 -j $(JOBS)
	bench/run-benchmarks

coverage: native
	fuzz/coverage-report build/native/make_2bp

demo: native win32
	@mkdir -p $(DEMO)
	@echo "== the real ce2bp.spi under Wine, loaded by ce2bp.exe"
	cd build/win32 && ../../scripts/wine-run ce2bp.exe plugin
	cd build/win32 && ../../scripts/wine-run ce2bp.exe info ../../samples/ce-sample.2bp
	cd build/win32 && ../../scripts/wine-run ce2bp.exe convert --force \
	  ../../samples/ce-sample.2bp ../../$(DEMO)/ce-sample.bmp
	@echo "== the native build"
	build/native/ce2bp convert --force samples/ce-sample.2bp $(DEMO)/ce-sample.png
	@echo
	@echo "4-bit BMP decoded by ce2bp.spi: $(CURDIR)/$(DEMO)/ce-sample.bmp"
	@echo "indexed 2-bit PNG:              $(CURDIR)/$(DEMO)/ce-sample.png"

clean:
	rm -rf build
