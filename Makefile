# Developer entry points. `make run` and `make test` are the two set-up commands.
BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
JOBS        ?= $(shell nproc)
GENERATOR   := -G Ninja

WEB_DIR     ?= build-web
WEB_PORT    ?= 8080
# Debian's emscripten finds its JavaScript modules (acorn and friends) here.
WEB_ENV     := NODE_PATH=/usr/share/nodejs

.PHONY: deps build run test test-fast test-sanitize bench clean web web-deps web-assets run-web \
  test-web

deps:
	./tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/apps/korvane/korvane $(ARGS)

# Every test: the Release suite, then the core suites under ASan and UBSan.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize

test-fast: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVANE_SANITIZE=ON -DKORVANE_BENCHMARKS=OFF

test-sanitize: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target sanitized_tests
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L sanitize

bench: build
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] && "$$b"; done

# The game in a browser: build-web/game/apps/korvane/korvane.{html,js,wasm,data}. The
# libraries are built once from Debian's sources; the assets come from the desktop build's
# generator.
web-deps:
	./tools/install-deps.sh --web
	$(WEB_ENV) ./tools/web/build-deps.sh $(WEB_DIR)

# The generated assets, which the page preloads: its configure step needs them in place.
web-assets: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target assets shader_assets ui_font_asset

$(WEB_DIR)/game/build.ninja: | web-deps web-assets
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_DIR)/game $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DKORVANE_WEB_DEPS=$(abspath $(WEB_DIR))/deps/prefix \
	  -DKORVANE_WEB_ASSETS=$(abspath $(BUILD_DIR))/assets

web: deps web-deps web-assets $(WEB_DIR)/game/build.ninja
	$(WEB_ENV) cmake --build $(WEB_DIR)/game -j $(JOBS) --target korvane

# Serves the page on 127.0.0.1 (cross-origin isolated, as its threads need) and prints its
# address.
run-web: web
	python3 tools/web/serve.py $(WEB_DIR)/game/apps/korvane --port $(WEB_PORT)

# The page in headless Chromium, driven by playwright-core, with the look-book and the
# backends' check page built for the browser beside it.
test-web: web
	$(WEB_ENV) cmake --build $(WEB_DIR)/game -j $(JOBS) --target lookbook web_checks
	./tools/web/test-web.sh $(WEB_DIR) $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(WEB_DIR)
