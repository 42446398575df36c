#!/usr/bin/env bash
# Runs one automation script headless on a fresh data folder. A script may name its own
# start-up flags on a first line "# args: ...", and fixture files it needs beside it.
set -euo pipefail
bin=$1; script=$2
data=$(mktemp -d); trap 'rm -rf "$data"' EXIT
args=$(sed -n '1s/^# args: //p' "$script")
cd "$(dirname "$script")"
# shellcheck disable=SC2086
exec "$bin" --headless --data "$data" --config /dev/null --seed 1 $args --script "$script"
