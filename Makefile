# Velto Music — the two commands are `make run` and `make test`; see README.md.
SHELL := /bin/bash
.DEFAULT_GOAL := run
.PHONY: run test build ui host windows windows-tests package package-deb package-windows service dev lint bench clean bootstrap

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= 2
ARGS ?=

# Sources whose change rebuilds the UI.
UI_SOURCES := $(shell find ui -type f -not -name '*.test.ts' -not -name '*.test.tsx' 2>/dev/null) vite.config.ts package.json package-lock.json tsconfig.json

run: bootstrap build
	@scripts/run

test: bootstrap build
	@scripts/test-all

bootstrap:
	@scripts/bootstrap

build: ui host

ui: dist/index.html

dist/index.html: $(UI_SOURCES)
	npx vite build
	@touch dist/index.html

host: ui
	@if [ -f CMakeLists.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null && \
	  cmake --build $(BUILD_DIR) -j$(JOBS); \
	fi

# The Windows host, cross-built with MinGW-w64: build-win/VeltoMusic.exe and WebView2Loader.dll.
# The libraries Debian ships only as source are built once under build-win/deps.
WIN_DIR := build-win
windows: bootstrap host
	@scripts/windows-deps
	@cmake --preset windows -DVELTO_ASSETPACK=$(abspath $(BUILD_DIR))/assetpack >/dev/null
	cmake --build $(WIN_DIR) -j$(JOBS) --target VeltoMusic

# The Windows test programs (run under Wine by scripts/test-all).
windows-tests: host
	@scripts/windows-deps
	@cmake --preset windows -DVELTO_ASSETPACK=$(abspath $(BUILD_DIR))/assetpack >/dev/null
	cmake --build $(WIN_DIR) -j$(JOBS) --target velto_win_tests velto_win_shell_tests

# The Debian package and the Windows installer, both into build/packages/ (see README.md).
package: package-deb package-windows

package-deb: bootstrap build
	cmake --build $(BUILD_DIR) --target package

package-windows: windows
	cmake --build $(WIN_DIR) -j$(JOBS) --target installer

service: bootstrap
	npx tsx service/src/main.ts $(ARGS)

dev: bootstrap
	@scripts/dev

lint:
	npx tsc --noEmit -p tsconfig.json
	npx eslint --max-warnings 0 .
	@files=$$(find src tools -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' 2>/dev/null); \
	  if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

bench: bootstrap build
	@scripts/bench

clean:
	rm -rf dist $(BUILD_DIR) test-results e2e/artifacts
	@# build-win/deps (the one-time library builds) is kept; `rm -rf build-win` removes it too.
	find $(WIN_DIR) -mindepth 1 -maxdepth 1 -not -name deps -exec rm -rf {} + 2>/dev/null || true
