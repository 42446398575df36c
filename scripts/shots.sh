#!/usr/bin/env bash
# Plays every screenshot tour in tests/scripts/shots/ against the headless face and copies a
# chosen set into docs/screenshots/ for the README. Run after a build: ./scripts/shots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/qiongzhou}
[ -x "$bin" ] || { echo "shots: build first (./scripts/run.sh or cmake --build build)"; exit 1; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

# the weather tour talks to a local stand-in for the web service
python3 tests/weather/fixtures/serve.py >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5

fail=0
for script in tests/scripts/shots/*.txt; do
  data=$(mktemp -d)
  args=$(sed -n '1s/^# args: //p' "$script")
  extra=()
  if [ -n "$args" ]; then eval "extra=($args)"; fi
  # tours that name no settings of their own get a closed loopback port for the service
  host=http://127.0.0.1:9
  case " $args " in *" --config "*) host=${QIONGZHOU_WEATHER_HOST:-} ;; esac
  if (cd "$(dirname "$script")" && QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=$host "$bin" --headless --data "$data" --config /dev/null --seed 1 \
        --now "2026-12-23 09:05:07" "${extra[@]}" --script "$(basename "$script")" 2>/dev/null); then
    echo "shots: $(basename "$script") done"
  else
    echo "shots: $(basename "$script") FAILED"; fail=1
  fi
  rm -rf "$data"
done

mkdir -p docs/screenshots
for name in $(cat docs/screenshots/LIST 2>/dev/null); do
  src=/tmp/qz-$name.png
  [ -f "$src" ] || { echo "shots: $src was not made"; fail=1; continue; }
  if command -v convert >/dev/null; then
    convert "$src" -resize 960x540 "docs/screenshots/$name.png"
  else
    cp "$src" "docs/screenshots/$name.png"
  fi
done
exit $fail
