# Set-up, build and run on a fresh Debian machine.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make ninja-build libgtest-dev pkg-config tzdata python3 tcl jimsh libx11-dev libxft-dev xvfb xdotool x11-utils xclip tmux libasound2-dev libpng-dev

.PHONY: all deps configure build run test test-asan bench clean

all: build

# Installs what is missing when we may (root or sudo without a password).
deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  elif sudo -n true 2>/dev/null; then sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else echo "missing packages:$$missing (install them as root)" >&2; exit 1; fi; \
	fi

# Configures only a build folder without build files; afterwards the build
# re-runs cmake itself when a CMakeLists.txt changes.
configure: $(BUILD)/build.ninja
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# On a display until ESC, SPACE or the mouse ends it; without one on a
# private Xvfb for ten seconds, with a screenshot in the build folder.
run: configure
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
	  cmake --build $(BUILD) -j $(JOBS) --target screensaver && ./$(BUILD)/quelt/swirlex; \
	else \
	  echo "no display: running the screensaver on Xvfb for ten seconds"; \
	  cmake --build $(BUILD) -j $(JOBS) --target screensaver xshot && tests/screensaver_xvfb.sh $(BUILD) 10; \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON

test-asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# ---- fuzzing ----------------------------------------------------------------
# The libFuzzer target, built by clang with the sanitizers in a folder of its
# own (the normal build stays with g++): FUZZ_TIME seconds in FUZZ_JOBS
# processes. A crash, a leak or a sanitizer report fails; time-outs do not.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 300
FUZZ_JOBS ?= 4
FUZZ_PACKAGES = clang libclang-rt-14-dev

.PHONY: fuzz fuzz-clean

fuzz: PACKAGES += $(FUZZ_PACKAGES)
fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quelt-fuzz
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_JOBS)

$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_FUZZ=ON

fuzz-clean:
	rm -rf $(FUZZ_BUILD)

clean: fuzz-clean
