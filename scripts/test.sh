#!/usr/bin/env bash
# Installs what is missing, builds everything (the native faces and, beside them, the browser
# face) and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# the browser build runs beside the native one; its log is kept in build-web.log
QZ_JOBS=6 ./scripts/web.sh --build-only >build-web.log 2>&1 &
web=$!
cmake --build build
if ! wait "$web"; then
  tail -n 40 build-web.log >&2
  echo "test.sh: the browser build failed (build-web.log)" >&2
  exit 1
fi
cd build
QZ_REQUIRE_WEB=1 ctest -j"$(nproc)" --output-on-failure
