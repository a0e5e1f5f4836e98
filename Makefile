# Velto Music — the two commands are `make run` and `make test`; see README.md.
SHELL := /bin/bash
.DEFAULT_GOAL := run
.PHONY: run test build ui host service dev lint bench clean bootstrap

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= 2
ARGS ?=

# Sources whose change rebuilds the UI.
UI_SOURCES := $(shell find ui -type f -not -name '*.test.ts' -not -name '*.test.tsx' 2>/dev/null) vite.config.ts package-lock.json tsconfig.json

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
