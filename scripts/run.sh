#!/usr/bin/env bash
# Builds the terminal (Release, Ninja, build dir `build`) and starts it. Extra arguments go to
# the program, e.g. ./scripts/run.sh --fullscreen or ./scripts/run.sh --headless --script demo.txt
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target qiongzhou
exec ./build/qiongzhou "$@"
