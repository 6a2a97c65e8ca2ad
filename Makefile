# The two commands of the README, plus benchmarks. Each does its own set-up.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: deps configure build play test bench collector collector-bench observed-run sanitize sanitize-build soak golden fuzz deb deb-test clean web serve-web web-test web-bench

# The Khronos glTF validator the model test runs, from npm at the version the lock file pins.
VALIDATOR := tools/gltf-validate/node_modules/.package-lock.json

deps:
	@scripts/install-deps

$(VALIDATOR): tools/gltf-validate/package.json tools/gltf-validate/package-lock.json | deps
	@npm ci --prefix tools/gltf-validate --no-audit --no-fund --loglevel=error
	@touch $@

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	./$(BUILD)/pinsmith

test: build $(VALIDATOR)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benches
	@for b in $(BUILD)/*_bench; do echo "== $$b"; ./$$b || exit 1; done
	@$(MAKE) --no-print-directory collector-bench

# Events per second the collector stores, on SQLite and on a PostgreSQL server of its own.
collector-bench: deps
	@echo "== bench/collector_bench.py"
	@mkdir -p $(BUILD)
	@bench/collector_bench.py --dir $(BUILD)

# The event collector on 127.0.0.1: COLLECTOR_DB is an SQLite file (the default) or a
# postgresql:// address.
COLLECTOR_DB ?= $(BUILD)/collector.db
COLLECTOR_PORT ?= 8766
collector: deps
	@mkdir -p $(BUILD)
	@scripts/collector.py --db "$(COLLECTOR_DB)" --port $(COLLECTOR_PORT)

# 1,000 human-like players against the collector on SQLite and on PostgreSQL: the funnels must
# agree with each other and with the bot's tally; the chart goes to docs/observed.png.
observed-run: build
	@scripts/observed_run.py --bin $(BUILD)/pinsmith --out $(BUILD)/observed --chart docs/observed.png

# Rewrites tests/golden/stages.log from a fresh run: only when the log changes on purpose.
golden: build
	PINSMITH_REGEN_GOLDEN=1 tests/golden/golden.sh $(BUILD)/pinsmith

sanitize-build: deps $(VALIDATOR)
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPINSMITH_SANITIZE=ON > /dev/null
	@cmake --build build-asan -j $(JOBS)

sanitize: sanitize-build
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of the file readers (clang), FUZZ_SECONDS each.
fuzz:
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

# A Debian package of the game, built without the source tree's data as a fallback.
deb: deps
	@cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DPINSMITH_SOURCE_TREE_DATA=OFF > /dev/null
	@cmake --build build-deb -j $(JOBS) --target pinsmith
	cd build-deb && cpack -G DEB > /dev/null && ls pinsmith_*.deb

deb-test: deb
	tests/package/deb_test.sh "$$(ls build-deb/pinsmith_*.deb | head -1)"

# The bot plays SOAK_STAGES stages in the sanitizer build: no report, no leak, no stuck stage.
SOAK_STAGES ?= 10000
SOAK_SEED ?= 1
soak: sanitize-build
	@scripts/soak build-asan/pinsmith $(SOAK_STAGES) $(SOAK_SEED)

# The browser build: scripts/web-setup installs emscripten and chromium and builds the libraries
# into a cache outside the clone; build-web/ gets index.html and the files it loads (files.json
# names them), each with a .br and a .gz copy.
WEB_BUILD ?= build-web
WEB_PORT ?= 8765
# Debian's emscripten finds acorn there.
web: export NODE_PATH = /usr/share/nodejs

# Last, the service worker that precaches whatever the build holds (workbox-build from npm,
# installed by scripts/web-setup beside the libraries).
web:
	@libs=$$(scripts/web-setup | tail -n 1) && \
	  emcmake cmake -S web -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINSMITH_WEB_LIBS="$$libs" > /dev/null && \
	  cmake --build $(WEB_BUILD) -j $(JOBS) && \
	  node web/sw/make-sw.mjs $(WEB_BUILD) "$$libs/../sw"

serve-web: web
	@python3 web/serve.py $(WEB_BUILD) --port $(WEB_PORT)

web-test: web
	@node --experimental-websocket web/test/web_test.mjs --dir $(WEB_BUILD) --out $(WEB_BUILD)/test

# Lighthouse for the bench, from npm at the version its lock file pins.
LIGHTHOUSE := tools/lighthouse/node_modules/.package-lock.json
$(LIGHTHOUSE): tools/lighthouse/package.json tools/lighthouse/package-lock.json
	@npm ci --prefix tools/lighthouse --no-audit --no-fund --ignore-scripts --loglevel=error
	@touch $@

web-bench: web build $(LIGHTHOUSE)
	@node --experimental-websocket web/test/web_bench.mjs --dir $(WEB_BUILD) --desktop $(BUILD)/pinsmith

clean:
	rm -rf $(BUILD) build-asan build-deb build-fuzz $(WEB_BUILD)
