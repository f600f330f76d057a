# Builds the plug-in natively and as the 32-bit Windows DLL, runs every
# test, and runs the demo. Each target installs what it needs first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20
DEMO := build/demo
PREFIX ?= /usr/local
VERSION := $(shell sed -n 's/^project.ce2bp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# make check's stages use build folders of their own (and Wine's prefix,
# which scripts/wine-run guards), so they run CHECK_STAGES at a time, each
# stage's output printed whole when it ends. Each stage compiles with a
# share of the processors; the rest go to the tests, which mostly run one
# process at a time.
CHECK_STAGES ?= 4
STAGE_JOBS ?= $(shell n=$$(( $(JOBS) / 2 )); echo $$(( n > 0 ? n : 1 )))

.PHONY: all deps native win32 check check-stages test-native test-win32 test-sanitizers test-asan \
        test-tsan test-cli test-aarch64 test-release fuzz fuzz-build fuzz-exports fuzz-loader fuzz-input \
        fuzz-smoke bench coverage demo dist install clean deb test-loaders test-loader-package \
        test-deb-install lint uninstall install-build

all: native win32

deps:
	@scripts/install-deps

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# The package's install into the system comes last, alone: while it is
# installed, the Qt programs of the other stages' loader tests would find
# its plug-in beside the build's.
check:
	@$(MAKE) --no-print-directory -j $(CHECK_STAGES) --output-sync=target JOBS=$(STAGE_JOBS) check-stages
	@$(MAKE) --no-print-directory JOBS=$(STAGE_JOBS) test-deb-install
	@echo "make check: every test passed"

check-stages: test-native test-win32 test-cli test-sanitizers test-aarch64 test-release fuzz-smoke \
  test-loader-package

test-native: native
	ctest --preset native

test-win32: win32
	ctest --preset win32

test-cli: native win32
	CE2BP_CLI="$(CURDIR)/scripts/wine-run $(CURDIR)/build/win32/ce2bp.exe" CE2BP_CLI_WINDOWS=1 \
	  CE2BP_CLI_TEMP="$$(scripts/wine-run winepath -u "$$(scripts/wine-run cmd /c echo %TEMP% | tr -d '\r')")" \
	  CE2BP_CLI_NATIVE="$(CURDIR)/build/native/ce2bp" build/native/tests/cli_tests

test-sanitizers: test-asan test-tsan

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target concurrency_tests cli_tests
	ctest --preset tsan

# The native build for 64-bit ARM, cross-built and run under qemu-aarch64.
test-aarch64: deps
	cmake --preset aarch64 >/dev/null
	cmake --build --preset aarch64 -j $(JOBS)
	ctest --preset aarch64

# The release: the same bytes from two clones, the shipped DLL and exe
# passing the export-level and resource tests under Wine, the manual page
# free of warnings, and the Unix install in place.
test-release: win32 native install-build
	JOBS=$(JOBS) scripts/check-reproducible
	JOBS=$(JOBS) scripts/make-dist >/dev/null
	rm -rf build/dist/unpacked && mkdir -p build/dist/unpacked
	cd build/dist/unpacked && unzip -q ../ce2bp-$(VERSION)-win32.zip
	CE2BP_PLUGIN="Z:$(CURDIR)/build/dist/unpacked/ce2bp.spi" \
	  CE2BP_COMMAND="Z:$(CURDIR)/build/dist/unpacked/ce2bp.exe" \
	  CE2BP_TEST_DATA="Z:$(CURDIR)/tests/fixtures" \
	  scripts/wine-run build/win32/tests/export_tests.exe --gtest_brief=1
	bash tests/check_dll_tables.sh build/dist/unpacked/ce2bp.spi $(VERSION)
	mandoc -T lint -W warning docs/ce2bp.1
	test -z "$$(groff -man -ww -z docs/ce2bp.1 2>&1)"
	rm -rf build/install-check
	scripts/prefix-install install build/install $(CURDIR)/build/install-check >/dev/null
	bash tests/check_release_files.sh build/dist/unpacked build/install-check
	build/install-check/bin/ce2bp --version
	CE2BP_CLI="$(CURDIR)/build/install-check/bin/ce2bp" CE2BP_CLI_RUNTIME_LINKED_IN=1 \
	  CE2BP_REFUSE_CALLS_LIBRARY="$(CURDIR)/build/native/tests/librefuse_calls.so" \
	  build/native/tests/cli_tests --gtest_brief=1

# The same runs, shorter. A target's variable holds for its prerequisites,
# so that no second make builds the native tree again beside the others.
fuzz-smoke: FUZZ_SECONDS = $(FUZZ_SMOKE_SECONDS)
fuzz-smoke: fuzz

# The three fuzzers keep work folders of their own and run side by side
# under make -j (as in make check).
fuzz: fuzz-exports fuzz-loader fuzz-input

fuzz-build: native
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz-exports: fuzz-build
	fuzz/run-fuzzer build/fuzz/fuzz_exports build/native/make_2bp $(FUZZ_SECONDS)

fuzz-loader: fuzz-build
	fuzz/run-loader-fuzzer build/fuzz build/native/make_2bp $(FUZZ_SECONDS)

fuzz-input: fuzz-build
	fuzz/run-input-fuzzer build/fuzz build/native/make_picture_seeds $(FUZZ_SECONDS)

bench: deps install-build fuzz-build
	@scripts/install-deps --bench
	cmake --preset native -DCE2BP_BENCHMARKS=ON >/dev/null
	cmake --build --preset native -j $(JOBS)
	cmake --preset win32 -DCE2BP_BENCHMARKS=ON >/dev/null
	cmake --build --preset win32 -j $(JOBS)
	bench/run-benchmarks
	@echo
	bench/run-conversion-benchmark
	@echo
	bench/run-batch-benchmark
	bench/run-info-benchmark
	bench/run-write-benchmark
	@echo
	bench/run-png-benchmark
	@echo
	bench/run-quantiser-benchmark
	@echo
	bench/run-fuzz-benchmark

coverage: native
	fuzz/coverage-report build/native/make_2bp

dist: deps
	scripts/make-dist

# What make install puts in place: the native build with the command's C++
# runtime and libdeflate linked in, which starts a small file's conversion
# sooner.
install-build: deps
	cmake --preset install >/dev/null
	cmake --build --preset install -j $(JOBS)

install: install-build
	scripts/prefix-install install build/install "$(PREFIX)"

# Removes what make install wrote below the same PREFIX (and DESTDIR), and
# the folders it made that are empty again: an install recorded in
# build/native, by a make install from before build/install, goes too.
uninstall:
	@removed=; for build in build/install build/native; do \
	  if scripts/prefix-install files $$build "$(PREFIX)" >/dev/null 2>&1; then \
	    scripts/prefix-install uninstall $$build "$(PREFIX)" || exit 1; removed=1; \
	  fi; \
	done; \
	test -n "$$removed" || scripts/prefix-install uninstall build/install "$(PREFIX)"

# Includes that nothing in the file uses, by include-what-you-use with each
# file's own compile command, the Windows files' for the mingw-w64 target.
lint: native win32
	scripts/lint-layers
	scripts/lint-includes build/native build/win32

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

# The gdk-pixbuf and Qt loaders (their tests run in test-native and
# test-sanitizers): the install layout below PREFIX and DESTDIR, and the
# Debian package, checked by lintian, and installed and removed again where
# that is safe (see scripts/check-deb-install).
test-loaders: test-loader-package test-deb-install

test-loader-package: native deb
	scripts/check-loader-install build/native
	lintian --fail-on error build/deb/ce2bp_$(VERSION)-1_*.deb

test-deb-install: native deb
	scripts/check-deb-install build/deb/ce2bp_$(VERSION)-1_*.deb build/native

deb: deps
	JOBS=$(JOBS) scripts/make-deb

clean:
	rm -rf build
