#!/usr/bin/env bash
# Plays a script or a screenshot tour with QZ_CHECK_KEPT_LISTS=1: each frame decides, as the
# window and the page do, whether the draw list it has may be kept (nothing it reads changed),
# and where it is, builds the list whole beside it. Fails when a kept list was not the one built
# whole (a change the decision missed: a stale picture), and for a tour of screens when no frame
# kept its list at all (the decision never ran).
# Usage: run_kept_lists.sh BIN SCRIPT [--tour]
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tour=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d); trap 'rm -rf "$data"; [ -n "${server:-}" ] && kill $server 2>/dev/null || true' EXIT
status=0
if [ "$tour" = --tour ]; then
  # as tests/run_shot_sums.sh plays it, its pictures in a folder of this run
  mkdir "$data/store" "$data/shots"
  source "$here/tour_env.sh"
  sed "s#/tmp/qz-#$data/shots/#g" "$script" >"$data/script.txt"
  cd "$(dirname "$script")"
  QZ_CHECK_KEPT_LISTS=1 QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=$host "$bin" --headless --data "$data/store" \
    --config /dev/null --seed 1 "${extra[@]}" --script "$data/script.txt" >/dev/null 2>"$data/err" || status=$?
else
  # as tests/run_script.sh plays it
  QZ_CHECK_KEPT_LISTS=1 "$here/run_script.sh" "$bin" "$script" >/dev/null 2>"$data/err" || status=$?
fi
line=$(grep '^kept draw lists: ' "$data/err" || true)
if [ $status -ne 0 ]; then cat "$data/err"; echo "$(basename "$script"): failed ($status)"; exit 1; fi
[ -n "$line" ] || { cat "$data/err"; echo "no kept-list summary: QZ_CHECK_KEPT_LISTS not seen"; exit 1; }
kept=$(echo "$line" | sed 's/^kept draw lists: \([0-9]*\) of.*/\1/')
if [ "$tour" = --tour ] && [ "$kept" -eq 0 ]; then echo "$(basename "$script"): $line, none kept"; exit 1; fi
echo "$(basename "$script"): $line, each the same as the list built whole"
