#!/usr/bin/env bash
# Runs one of the browser build's test programs under node on a fresh data folder.
# Exits 77 (skipped) when the browser build is missing, unless QZ_REQUIRE_WEB=1.
set -uo pipefail
prog=$1
if [ ! -f "$prog" ]; then
  [ "${QZ_REQUIRE_WEB:-0}" = 1 ] && { echo "no $prog (./scripts/web.sh --build-only)" >&2; exit 1; }
  echo "skipped: no $prog (./scripts/web.sh --build-only)"; exit 77
fi
data=$(mktemp -d); trap 'rm -rf "$data"' EXIT
node "$prog" "$data"
