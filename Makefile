# Quorvane Generator: set-up, build, test and benchmarks in front of CMake.
# Every target installs the Debian packages it needs first, so a fresh machine needs nothing else.

PACKAGES := build-essential cmake ninja-build pkg-config libncurses-dev libchafa-dev \
	libglib2.0-dev libvterm-dev tmux libgtest-dev libgmock-dev googletest libbenchmark-dev \
	clang-14 libclang-rt-14-dev netpbm imagemagick locales ncurses-term libpng-dev man-db \
	dpkg-dev file
# Only the tests need a browser (the exported pages are loaded in headless Chromium), strace
# (the kill sweep), the manual's lint (mandoc) and the HTML validator (html-validate from npm,
# installed under build/npm). A Node.js that brings its own npm (NodeSource's provides it) needs no npm package.
TEST_PACKAGES := chromium strace mandoc nodejs $(if $(shell command -v npm),,npm)
HTML_VALIDATE_VERSION := 9.7.1
JOBS := $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps deps-test install-packages build build-sanitize test test-fast test-sanitize test-install fuzz run bench \
	format clean install uninstall deb html-validate

all: build

deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES)"

deps-test: deps
	@$(MAKE) --no-print-directory install-packages WANTED="$(TEST_PACKAGES)"

install-packages:
	@missing=$$(for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=ON >/dev/null
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS)

# The HTML validator of the export's tests, pinned, from npm into build/npm.
HTML_VALIDATE := build/npm/node_modules/.bin/html-validate
$(HTML_VALIDATE):
	npm install --prefix build/npm --no-audit --no-fund --silent html-validate@$(HTML_VALIDATE_VERSION)
html-validate: deps-test $(HTML_VALIDATE)

test-fast: build deps-test html-validate
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize deps-test html-validate
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The fuzz targets of fuzz/, built with clang's libFuzzer under the sanitizers, each run for a
# short fixed time from its seeds in fuzz/corpus/<target>/.
FUZZ_SECONDS := 20
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQV_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	@for source in fuzz/*.cpp; do \
	  target=$$(basename $$source .cpp); \
	  mkdir -p build-fuzz/corpus/$$target fuzz/corpus/$$target; \
	  echo "Fuzzing $$target for $(FUZZ_SECONDS) s"; \
	  build-fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

# Every test, once in the ordinary build and once under the sanitizers, then the fuzz targets
# and the installation into a scratch directory.
test: test-fast test-sanitize
	$(MAKE) fuzz
	$(MAKE) test-install

# Installation: `cmake --install` of the build (the rules are in cmake/install.cmake): the
# program, quorvane-pcx-to-ppm, their manual pages and the bundled guide. PREFIX and DESTDIR as
# usual. It installs no package and needs neither the test tools nor apt: a build that is not
# configured yet is configured without the tests. uninstall removes exactly the files that
# install lays out for the same PREFIX and DESTDIR.
PREFIX := /usr/local
GENERATOR := $(if $(shell command -v ninja),-G Ninja)
INSTALLED_TARGETS := quorvane pcx_to_ppm

build/CMakeCache.txt:
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF >/dev/null

install: build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target $(INSTALLED_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall: build/CMakeCache.txt
	@staging=$$(mktemp -d) && trap 'rm -rf "$$staging"' EXIT && \
	DESTDIR="$$staging" cmake --install build --prefix "$(PREFIX)" >/dev/null && \
	(cd "$$staging" && find . ! -type d) | sed 's/^\.//' | while read -r file; do \
	  rm -f "$(DESTDIR)$$file"; done
	-rmdir "$(DESTDIR)$(PREFIX)/share/quorvane/examples" "$(DESTDIR)$(PREFIX)/share/quorvane" 2>/dev/null

# The Debian package (CPack) of the installed files under /usr, in build/: its Depends names
# the libraries of the binary's NEEDED entries (dpkg-shlibdeps) and those it loads by name.
deb: build
	cd build && cpack -G DEB

# make install into a scratch DESTDIR: exactly the listed files, a binary that runs, and an
# uninstall that leaves nothing of them.
test-install:
	tests/install_test.sh $(MAKE)

run: build
	cd examples && ../build/quorvane GUIDE

bench: build
	bench/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-fuzz
