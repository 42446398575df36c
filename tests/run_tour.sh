#!/usr/bin/env bash
# Plays the visitor's tour headless on a fresh store, or on one where the lottery has been won.
set -euo pipefail
bin=$1; tour=$2; state=${3:-fresh}
data=$(mktemp -d); trap 'rm -rf "$data"' EXIT
if [ "$state" = won ]; then
  printf 'pref-set CHOUQIANFINAL text 1\npref-set CHOUQIANCOUNT int 1\n' |
    "$bin" --headless --data "$data" --config /dev/null --script -
fi
"$bin" --headless --data "$data" --config /dev/null --seed 1 --script "$tour"
