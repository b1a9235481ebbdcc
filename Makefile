# Everyday commands; CMake does the work.
BUILD ?= build
RELEASE ?= build-release
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure build test test-deps run release install uninstall package fuzz bench clean

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs the tests' tools when missing (apt-get, as root or through sudo);
# the tests that need one that cannot be had are reported as skipped.
test: test-deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  bash $(CURDIR)/tools/skip-reasons.sh .; exit $$status

test-deps:
	@bash tools/install-deps.sh test

# Writes the sample host, runs quorix on it and shows the report (code
# page 437, shown as UTF-8).
run: build
	rm -rf $(BUILD)/sample-host
	$(BUILD)/quorix-sample-host $(BUILD)/sample-host
	cd $(BUILD)/sample-host && ZUMEK="$$PWD" ../quorix -net -pktTRAFFIC
	@echo
	@echo "---- $(BUILD)/sample-host/nodestat.lst ----"
	@iconv -f CP437 -t UTF-8 $(BUILD)/sample-host/nodestat.lst 2> /dev/null || cat $(BUILD)/sample-host/nodestat.lst
	@echo "---- written: ----"
	@ls -l $(BUILD)/sample-host/netmail $(BUILD)/sample-host/outbound

# Installs the program and the sealing tool (stripped, the program sealed
# again), their manual pages, the licence and the changelog under PREFIX;
# DESTDIR is honoured.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# Removes what install put under the same PREFIX and DESTDIR.
uninstall: release
	DESTDIR="$(DESTDIR)" bash tools/uninstall.sh $(RELEASE) "$(PREFIX)"

# The Debian package, $(RELEASE)/quorix_<version>_<arch>.deb.
package: release
	cd $(RELEASE) && cpack -G DEB

release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds (default 60), all at once.
fuzz:
	bash tools/install-deps.sh fuzz
	bash tools/fuzz.sh

# Whole-process figures of every case beside the machine's floor.
bench:
	bash tools/bench.sh

clean:
	rm -rf $(BUILD)
