#!/usr/bin/env bash
# Plays one screenshot tour and compares each picture's SHA-256 with the one kept beside the tours,
# so a change meant to keep every screen the same shows any pixel it moved.
# Usage: run_shot_sums.sh BIN TOUR [--write]   (--write records the current pictures' sums)
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
mode=${3:-check}
name=$(basename "$script" .txt)
sums=$(dirname "$script")/sums/$name.sha256
data=$(mktemp -d); trap 'rm -rf "$data"; [ -n "${server:-}" ] && kill $server 2>/dev/null || true' EXIT
mkdir "$data/store" "$data/shots"
source "$(cd "$(dirname "$0")" && pwd)/tour_env.sh"
# pictures go to a folder of this run, so parallel runs never share a file
sed "s#/tmp/qz-#$data/shots/#g" "$script" >"$data/tour.txt"
cd "$(dirname "$script")"
QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=$host "$bin" --headless --data "$data/store" \
  --config /dev/null --seed 1 --now "2026-12-23 09:05:07" "${extra[@]}" --script "$data/tour.txt" >/dev/null
(cd "$data/shots" && sha256sum -- *.png) >"$data/now.sha256"
if [ "$mode" = --write ]; then
  mkdir -p "$(dirname "$sums")"; cp "$data/now.sha256" "$sums"; echo "wrote $sums"; exit 0
fi
[ -f "$sums" ] || { echo "no recorded sums for $name: run with --write"; exit 1; }
if ! diff -u "$sums" "$data/now.sha256"; then
  echo "$name: pictures differ from the recorded ones (above: - recorded, + now)"; exit 1
fi
echo "$name: $(wc -l <"$sums") pictures the same"
