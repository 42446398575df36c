#!/usr/bin/env bash
# Runs one automation script headless on a fresh data folder. A script may name its own
# start-up flags on a first line "# args: ...", quoted as in a shell, and fixture files it
# needs beside it. Flags after the script are added too (the suite plays some scripts twice).
set -euo pipefail
bin=$1; script=$2
data=$(mktemp -d); trap 'rm -rf "$data"' EXIT
args=$(sed -n '1s/^# args: //p' "$script")
extra=()
if [ -n "$args" ]; then eval "extra=($args)"; fi
# nothing but this machine is contacted: a closed loopback port unless the script names its
# own settings (and with them its own loopback stand-in)
export QZ_LOOPBACK_ONLY=1
case " $args " in
  *" --config "*) ;;
  *) export QIONGZHOU_WEATHER_HOST=${QIONGZHOU_WEATHER_HOST:-http://127.0.0.1:9} ;;
esac
cd "$(dirname "$script")"
"$bin" --headless --data "$data" --config /dev/null --seed 1 "${extra[@]}" "${@:3}" --script "$script"
