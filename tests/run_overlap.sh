#!/usr/bin/env bash
# Plays one screenshot tour as scripts/shots.sh does, with every `shot` checking that no drawn
# text overlaps another or lies under a panel (and writing no picture).
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
data=$(mktemp -d); trap 'rm -rf "$data"; [ -n "${server:-}" ] && kill $server 2>/dev/null || true' EXIT
source "$(cd "$(dirname "$0")" && pwd)/tour_env.sh"
cd "$(dirname "$script")"
QZ_SHOT_OVERLAP=only QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=$host "$bin" --headless --data "$data" \
  --config /dev/null --seed 1 --now "2026-12-23 09:05:07" "${extra[@]}" --script "$(basename "$script")"
