# The project's interface: make run, make test, make bench, make fuzz.
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in make fuzz.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(patsubst tests/fuzz/%.cpp,%,$(wildcard tests/fuzz/*.cpp))

.PHONY: run test bench fuzz deps release debug clean install

PREFIX ?= /usr/local

deps:
	@bash .ci/deps

# The Release tree builds only what is asked for: the program and the tools the README
# uses (screen_probe, caller, cv2_make) for run, the benchmarks for bench (tests are
# built in build-test, with sanitizers).
release: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS) --target glintfield screen_probe caller cv2_make

debug: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DGLINT_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)

run: release
	./build/glintfield SYSOP

test: debug
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: release
	cmake --build build -j $(JOBS) --target $$(cd bench && ls *.cpp | sed 's/^/bench_/; s/\.cpp$$//')
	@for b in build/bench_*; do echo "== $$b"; $$b || exit 1; done

# The fuzz targets (tests/fuzz), built with clang in build-fuzz and each run for
# FUZZ_SECONDS over its seed corpus; a crash fails the run.
fuzz:
	@bash .ci/deps fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DGLINT_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	tests/fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The door in a real caller's terminal, SyncTERM, with RIPscrip and without (on demand,
# not in CI: it needs X11 tools and tmux, and builds SyncTERM from REALCLIENTS when it is
# missing): whole games played with the mouse and with keys, each screen checked and
# saved in doc/screens/. TERMINALS=rip or TERMINALS=ansi runs one part.
REALCLIENTS ?= ../shared/realclients
TERMINALS ?= rip ansi
.PHONY: terminals
terminals:
	REALCLIENTS=$(abspath $(REALCLIENTS)) JOBS=$(JOBS) tools/terminals/syncterm-check.sh $(TERMINALS)

# The door under a real BBS, ENiGMA½ (on demand, not in CI: it needs root, Node.js and
# a network namespace, and sets the BBS up from REALBBS the first time, in BBSWORK):
# each way a sysop would set the door up, played to a win and hung up on.
REALBBS ?= ../shared/realbbs
BBSWORK ?= /tmp/enigma
.PHONY: bbs
bbs:
	REALBBS=$(abspath $(REALBBS)) BBSWORK=$(BBSWORK) JOBS=$(JOBS) tools/bbs/bbs-check.sh

# The door server's systemd units and inetd line go to share/glintfield/, for the sysop
# to copy into place (the sysop's guide, "A door server for door networks").
install: release
	install -d $(DESTDIR)$(PREFIX)/games $(DESTDIR)$(PREFIX)/share/man/man6 $(DESTDIR)$(PREFIX)/share/glintfield
	install -m 755 build/glintfield $(DESTDIR)$(PREFIX)/games/glintfield
	install -m 644 doc/glintfield.6 $(DESTDIR)$(PREFIX)/share/man/man6/glintfield.6
	install -m 644 dist/glintfield-rlogin.socket dist/glintfield-rlogin@.service dist/inetd.conf $(DESTDIR)$(PREFIX)/share/glintfield/

clean:
	rm -rf build build-test build-fuzz
