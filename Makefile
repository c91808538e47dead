# Thin front over scripts/install-deps.sh, CMake and CTest.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-asan test-tsan run bench fuzz package clean format

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit and end-to-end tests again under AddressSanitizer and UBSan.
test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The same tests under ThreadSanitizer. gRPC, protobuf and abseil from Debian
# are not instrumented; tests/e2e/tsan.supp says what is suppressed and why.
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/e2e/tsan.supp" \
		ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

bench:
	@$(MAKE) --no-print-directory build BUILD=build-release CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release"
	@./bench/run.sh build-release

fuzz: deps
	@./scripts/fuzz.sh

# The Debian packages (debian/, debhelper): qel-wallet-api and qel-devnode,
# a hardened Release build installed below /usr, stripped, with the debug
# information (file and line for the stack traces of failing handlers) in
# their -dbgsym packages; in build-package/. The package tools (debhelper,
# lintian) are installed here only: the build and the tests never need them.
package: deps
	@./scripts/install-deps.sh debhelper lintian
	@./packaging/build-packages.sh build-package $(JOBS)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) build-release build-fuzz build-asan build-tsan build-package
