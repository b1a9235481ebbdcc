# Everyday commands; CMake does the work.
BUILD ?= build
RELEASE ?= build-release
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: format check-format all configure build test test-deps run release install uninstall package fuzz bench clean windows test-windows package-windows

# The Windows build: quorix.exe cross-built with mingw-w64, tested under wine.
WINBUILD ?= build-windows
WINDOWS_FLAGS = -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQUORIX_HOST_SEAL="$(abspath $(WINBUILD))/native/quorix-seal"
WINE_ENV = WINEDEBUG=-all WINEPREFIX="$(abspath $(WINBUILD))/wineprefix" TZ=UTC

all: build

# Configures a build directory only when it has not been configured yet,
# when its flags differ from those of its last configure through make (kept
# in <dir>/make-configure), or when the environment's QUORIX_WERROR differs
# from the one its last configure saw (CMake keeps it in its cache);
# otherwise the build itself reruns CMake when a CMakeLists.txt changed.
#   $(call configure-once,<dir>,<cmake arguments>)
configure-once = @flags='$(strip $(2))'; \
	if [ ! -f $(1)/CMakeCache.txt ] || [ "$$(cat $(1)/make-configure 2> /dev/null)" != "$$flags" ] || \
	   ! grep -qxF 'QUORIX_WERROR_ENVIRONMENT:INTERNAL=$(QUORIX_WERROR)' $(1)/CMakeCache.txt; then \
	  echo '$(strip cmake -S . -B $(1) $(2))'; \
	  cmake -S . -B $(1) $(2) && printf '%s\n' "$$flags" > $(1)/make-configure; \
	fi

# SQLite 3 (the traffic history) is the one outside library: a fresh
# machine gets it, and pkg-config that finds it, with apt-get.
configure:
	@pkg-config --exists sqlite3 2> /dev/null || bash tools/install-deps.sh build
	$(call configure-once,$(BUILD),$(CMAKE_FLAGS))

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs the tests' tools when missing (apt-get, as root or through sudo);
# the tests that need one that cannot be had are reported as skipped.
test: test-deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  bash $(CURDIR)/tools/skip-reasons.sh .; exit $$status

# Lays the C++ sources out as .clang-format says; check-format only looks.
format:
	bash tools/check-format.sh --fix

check-format:
	bash tools/check-format.sh

test-deps:
	@bash tools/install-deps.sh test

# Writes the sample host, runs quorix on it (TERM=dumb: the screen and its
# scrollback stay) and shows the report (code page 437, shown as UTF-8),
# the netmail message and the packet it posted.
run: build
	rm -rf $(BUILD)/sample-host
	$(BUILD)/quorix-sample-host $(BUILD)/sample-host
	cd $(BUILD)/sample-host && TERM=dumb ZUMEK="$$PWD" ../quorix -net -pktTRAFFIC
	@echo
	@echo "---- $(BUILD)/sample-host/nodestat.lst ----"
	@iconv -f CP437 -t UTF-8 $(BUILD)/sample-host/nodestat.lst 2> /dev/null || cat $(BUILD)/sample-host/nodestat.lst
	@for file in $(BUILD)/sample-host/netmail/*.msg $(BUILD)/sample-host/outbound/*.PKT; do \
	  echo "---- $$file ($$(stat -c %s "$$file") bytes; NUL and control bytes as ., CR as a line end) ----"; \
	  tr '\000-\010\013\014\016-\037' '.' < "$$file" | tr '\r' '\n' | iconv -f CP437 -t UTF-8 2> /dev/null; echo; \
	done

# Installs the program and the sealing tool (stripped, the program sealed
# again), their manual pages, the licence and the changelog under PREFIX;
# DESTDIR is honoured.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# Removes what install put under the same PREFIX and DESTDIR, naming each
# file; builds nothing.
uninstall:
	@DESTDIR="$(DESTDIR)" bash tools/uninstall.sh $(RELEASE) "$(PREFIX)"

# The Debian package, $(RELEASE)/quorix_<version>_<arch>.deb.
package: release
	cd $(RELEASE) && cpack -G DEB

release:
	$(call configure-once,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF)
	cmake --build $(RELEASE) -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds (default 60), all at once.
fuzz:
	bash tools/install-deps.sh fuzz
	bash tools/fuzz.sh

# Whole-process figures of every case beside the machine's floor, a line
# per case as it is measured; the inputs are removed after (KEEP=1 keeps).
bench:
	bash tools/bench.sh

# A sealed quorix.exe, quorix-seal.exe and the test programs in
# $(WINBUILD). The seal is made by a quorix-seal built for this machine.
windows:
	bash tools/install-deps.sh build windows
	$(call configure-once,$(WINBUILD)/native,-DQUORIX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release)
	cmake --build $(WINBUILD)/native --target quorix-seal -j $(JOBS)
	$(call configure-once,$(WINBUILD),$(WINDOWS_FLAGS) $(CMAKE_FLAGS))
	cmake --build $(WINBUILD) -j $(JOBS)

# The test suite under wine, CTest's cross-compiling emulator. The wine
# prefix lives in the build directory and is made once, before the tests.
# Its server is started first and stays a minute past its last program:
# test programs started at once would otherwise each start one, and one of
# them now and then ends before it runs.
test-windows: windows
	@if [ ! -f $(WINBUILD)/wineprefix/system.reg ]; then \
	  echo "preparing the wine prefix $(WINBUILD)/wineprefix"; \
	  $(WINE_ENV) wineboot -i > /dev/null 2>&1; $(WINE_ENV) wineserver -w; fi
	$(WINE_ENV) wineserver -p60 > /dev/null 2>&1 || true  # one may run already
	cd $(WINBUILD) && $(WINE_ENV) ctest --output-on-failure -j $(JOBS)

# quorix-<version>-windows.zip: a Release build of the programs, stripped
# and quorix.exe sealed again, the Windows README, a .bat example and its
# option file, a sample host that posts as it stands, LICENSE, the
# changelog and the manual pages as text, with CRLF line ends.
package-windows: windows
	$(call configure-once,$(WINBUILD)/release,$(WINDOWS_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF $(CMAKE_FLAGS))
	cmake --build $(WINBUILD)/release --target quorix quorix-seal -j $(JOBS)
	cmake --build $(WINBUILD)/native --target quorix-sample-host -j $(JOBS)
	bash tools/package-windows.sh $(WINBUILD)

# Every build directory: the tests', release, sanitizer, fuzz and Windows ones.
clean:
	rm -rf $(BUILD) $(RELEASE) $(WINBUILD) build build-*
