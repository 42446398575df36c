#!/usr/bin/env bash
# Failing runs through the native headless face and through the browser build's node runner:
# each case must end with the same exit code in both, and both must name the same script lines
# ("line N:") on standard error.
#   same_failures.sh NATIVE_BIN WEB_RUNNER
# Exits 77 (skipped) when the browser build is missing, unless QZ_REQUIRE_WEB=1.
set -uo pipefail
native=$1; web=$2
if [ ! -x "$web" ]; then
  [ "${QZ_REQUIRE_WEB:-0}" = 1 ] && { echo "no browser build at $web (./scripts/web.sh --build-only)" >&2; exit 1; }
  echo "skipped: no browser build at $web (./scripts/web.sh --build-only)"; exit 77
fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir "$work/afolder"
export QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=http://127.0.0.1:9

# name | exit code | flags before --script | the script (\n between lines)
cases=(
  "a full device|1||shot /dev/full"
  "a folder as the picture|1||shot $work/afolder"
  "a missing folder|1||shot $work/none/shot.png"
  "a refused flag value|2|--seed abc|wait 1"
  "an unknown flag|2|--bogus|wait 1"
  "an unknown command|2||wait 1\nfrobnicate 3"
  "a failed expect|1||wait 5\nexpect TARQstart.text_sysInfo1 = \"nobody\""
  "an expect on no such field|1||wait 5\nexpect TARQstart.text_nothing = \"x\""
  "a failure after a good shot|1||shot $work/good.png\nwait 2\nshot /dev/full"
)

fail=0
run() {  # BIN FLAGS SCRIPT OUT -> exit code
  local data; data=$(mktemp -d "$work/data.XXXX")
  # shellcheck disable=SC2086
  "$1" --headless --data "$data" --config /dev/null --seed 1 $2 --script "$3" >"$4.out" 2>"$4.err"
}
for c in "${cases[@]}"; do
  IFS='|' read -r name want flags body <<<"$c"
  printf '%b\n' "$body" >"$work/script.txt"
  run "$native" "$flags" "$work/script.txt" "$work/native"; n_rc=$?
  run "$web" "$flags" "$work/script.txt" "$work/web"; w_rc=$?
  n_lines=$(grep -o '^line [0-9]*:' "$work/native.err" | sort -u | tr '\n' ' ')
  w_lines=$(grep -o '^line [0-9]*:' "$work/web.err" | sort -u | tr '\n' ' ')
  if [ "$n_rc" != "$want" ] || [ "$w_rc" != "$want" ]; then
    echo "FAIL $name: exit code native $n_rc, browser build $w_rc, wanted $want"; fail=1
  elif [ "$n_lines" != "$w_lines" ]; then
    echo "FAIL $name: native names [$n_lines], browser build [$w_lines]"; fail=1
  elif [ ! -s "$work/web.err" ]; then
    echo "FAIL $name: the browser build said nothing on standard error"; fail=1
  else
    echo "ok: $name (exit $want${n_lines:+, $n_lines})"
    continue
  fi
  echo "--- native:"; cat "$work/native.err"; echo "--- browser build:"; cat "$work/web.err"
done

# what only the node runner writes: its log and its storage file; a failure there is said and
# the run goes on, as the native face goes on past a log it cannot write
printf 'wait 2\n' >"$work/script.txt"
data=$(mktemp -d "$work/data.XXXX"); ln -s /dev/full "$data/qiongzhou.log"
"$web" --headless --data "$data" --config /dev/null --seed 1 --script "$work/script.txt" >/dev/null 2>"$work/web.err"
if ! grep -q "^log: cannot write $data/qiongzhou.log: No space left on device" "$work/web.err"; then
  echo "FAIL: a log on a full device was not said"; cat "$work/web.err"; fail=1
else
  echo "ok: a log on a full device is said"
fi
data=$(mktemp -d "$work/data.XXXX"); mkdir "$data/localStorage.json.tmp"
printf 'wait 2\n' >"$work/script.txt"
"$web" --headless --data "$data" --config /dev/null --seed 1 --script "$work/script.txt" >/dev/null 2>"$work/web.err"
if ! grep -q "could not save.*cannot write $data/localStorage.json: Is a directory" "$work/web.err"; then
  echo "FAIL: a storage file that cannot be written was not said with its reason"; cat "$work/web.err"; fail=1
else
  echo "ok: a storage file that cannot be written is said with its reason"
fi
# a damaged storage file is moved aside and said, as the native store does; a folder in its
# place is said and left alone
data=$(mktemp -d "$work/data.XXXX"); printf '{"qiongzhou/prefs": "half' >"$data/localStorage.json"
"$web" --headless --data "$data" --config /dev/null --seed 1 --script "$work/script.txt" >/dev/null 2>"$work/web.err"
moved=$(ls "$data" | grep -c '^localStorage.json.broken-')
if [ "$moved" != 1 ] || ! grep -q 'store: the store file .*localStorage.json could not be read (not JSON); it was moved to .*localStorage.json.broken-' "$work/web.err" ||
   ! grep -q '^{"qiongzhou/prefs": "half$' "$data"/localStorage.json.broken-*; then
  echo "FAIL: a damaged storage file was not moved aside and said"; cat "$work/web.err"; ls "$data"; fail=1
else
  echo "ok: a damaged storage file is moved aside and said"
fi
data=$(mktemp -d "$work/data.XXXX"); mkdir "$data/localStorage.json"
"$web" --headless --data "$data" --config /dev/null --seed 1 --script "$work/script.txt" >/dev/null 2>"$work/web.err"
if ! grep -q 'store: the store file .*localStorage.json could not be opened (Is a directory); settings are kept for this run only' "$work/web.err" ||
   grep -q 'full' "$work/web.err" || [ ! -d "$data/localStorage.json" ]; then
  echo "FAIL: a folder in place of the storage file was not said as the native store says it"; cat "$work/web.err"; fail=1
else
  echo "ok: a folder in place of the storage file is said"
fi
exit $fail
