#!/usr/bin/env bash
# Runs one automation script through the native headless face and through the browser build's
# node runner, each on a fresh data folder, and requires the same exit code and standard output.
#   same_output.sh NATIVE_BIN WEB_RUNNER SCRIPT
# Exits 77 (skipped) when the browser build is missing, unless QZ_REQUIRE_WEB=1.
set -uo pipefail
native=$1; web=$2; script=$3
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$web" ]; then
  if [ "${QZ_REQUIRE_WEB:-0}" = 1 ]; then
    echo "no browser build at $web (./scripts/web.sh --build-only)" >&2
    exit 1
  fi
  echo "skipped: no browser build at $web (./scripts/web.sh --build-only)"
  exit 77
fi
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
"$here/run_script.sh" "$native" "$script" >"$out/native.out" 2>"$out/native.err"; native_rc=$?
"$here/run_script.sh" "$web" "$script" >"$out/web.out" 2>"$out/web.err"; web_rc=$?
fail=0
if [ "$native_rc" != "$web_rc" ]; then
  echo "exit code: native $native_rc, browser build $web_rc" >&2
  fail=1
fi
if ! diff -u --label native "$out/native.out" --label "browser build" "$out/web.out" >&2; then
  echo "standard output differs" >&2
  fail=1
fi
if [ "$fail" = 1 ]; then
  echo "--- browser build's standard error:" >&2
  tail -n 30 "$out/web.err" >&2
  exit 1
fi
echo "same output ($(wc -l <"$out/native.out") lines), exit code $native_rc"
