#!/usr/bin/env bash
# Plays one screenshot tour as scripts/shots.sh does, with every `shot` checking that no drawn
# text overlaps another or lies under a panel (and writing no picture).
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
data=$(mktemp -d); trap 'rm -rf "$data"; [ -n "${server:-}" ] && kill $server 2>/dev/null || true' EXIT
args=$(sed -n '1s/^# args: //p' "$script")
extra=()
if [ -n "$args" ]; then eval "extra=($args)"; fi
host=http://127.0.0.1:9
case " $args " in
  *" --config "*)
    # the tour reads its service from a local stand-in on a port of its own
    port_file=$data/port
    python3 "$(cd "$(dirname "$0")" && pwd)/weather/fixtures/serve.py" 0 >"$port_file" 2>/dev/null &
    server=$!
    for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    host=http://127.0.0.1:$(cat "$port_file" 2>/dev/null || echo 9) ;;
esac
cd "$(dirname "$script")"
QZ_SHOT_OVERLAP=only QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=$host "$bin" --headless --data "$data" \
  --config /dev/null --seed 1 --now "2026-12-23 09:05:07" "${extra[@]}" --script "$(basename "$script")"
