#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs it there: any memory error, leak or undefined behaviour fails the test that met it.
# The libFuzzer target is sanitized already and runs in the normal suite; it is left out here.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${QZ_SKIP_SETUP:-}" = 1 ] || ./scripts/setup.sh
jobs=${JOBS:-$(nproc)}
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# warnings stay warnings here: the instrumentation makes GCC see uninitialised values that are not
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_BENCH=OFF -DQZ_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" \
  -DCMAKE_MODULE_LINKER_FLAGS="$san"
cmake --build build-asan -j"$jobs"
cd build-asan
# intercept_tls_get_addr=0: the leak checker's stop-the-world read a dynamic TLS block of the main
# thread that glibc had not filled in (libcurl's libraries, opened with the web module) and died
# of a segfault in its own tracer at exit; the static TLS of every thread is still scanned.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/../tests/lsan.supp}
ctest -j"$jobs" --output-on-failure -E '^fuzz\.'
