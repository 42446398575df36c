#!/usr/bin/env bash
# Two copies on one data folder: while one runs, a second start says the terminal is already
# running there and stops with exit 1, touching nothing; once the first ends, or is killed, a
# start runs again (the lock goes with the process).
#   two_copies_test.sh QIONGZHOU
set -uo pipefail
bin=$1
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$work"' EXIT
export QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=http://127.0.0.1:9
fail() { echo "FAIL: $*"; exit 1; }
data=$work/data
# the first copy stays in the middle of its run: its shot waits for a reader of the FIFO
mkfifo "$work/hold.png"
start_first() {
  printf 'wait 1\nshot %s\nwait 1\n' "$work/hold.png" >"$work/first.txt"
  "$bin" --headless --data "$data" --config /dev/null --seed 1 --script "$work/first.txt" >/dev/null 2>"$work/first.err" &
  holder=$!
  for _ in $(seq 200); do
    [ -f "$data/qiongzhou.log" ] && grep -q . "$data/qiongzhou.log" 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.3
  kill -0 "$holder" 2>/dev/null || fail "the first copy ended early: $(cat "$work/first.err")"
}
second() {
  printf 'wait 1\n' >"$work/second.txt"
  "$bin" --headless --data "$data" --config /dev/null --seed 1 --script "$work/second.txt" >/dev/null 2>"$work/second.err"
}

start_first
log_before=$(wc -c <"$data/qiongzhou.log")
second; rc=$?
[ "$rc" = 1 ] || fail "a second copy on the same folder exited $rc: $(cat "$work/second.err")"
grep -q "the terminal is already running on the data folder $data" "$work/second.err" ||
  fail "the second copy did not say why: $(cat "$work/second.err")"
[ "$(wc -c <"$data/qiongzhou.log")" = "$log_before" ] || fail "the second copy wrote to the first one's log"
# the first copy goes on and ends well
cat "$work/hold.png" >/dev/null
wait "$holder"; rc=$?; holder=
[ "$rc" = 0 ] || fail "the first copy failed ($rc): $(cat "$work/first.err")"
second; rc=$?
[ "$rc" = 0 ] || fail "a start after the first copy ended exited $rc: $(cat "$work/second.err")"

# a copy that dies leaves no lock behind
start_first
kill -9 "$holder"; wait "$holder" 2>/dev/null; holder=
second; rc=$?
[ "$rc" = 0 ] || fail "a start after a killed copy exited $rc: $(cat "$work/second.err")"
echo "one copy per data folder"
