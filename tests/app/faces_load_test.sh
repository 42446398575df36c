#!/usr/bin/env bash
# What each face loads: a headless run maps neither SDL, SDL2_mixer nor curl; each module is
# opened when its feature is first used, and a missing one is a message then, never a failed start.
set -euo pipefail
bin=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=http://127.0.0.1:9 QIONGZHOU_WEATHER_KEY=test-key
fail() { echo "FAIL: $*"; exit 1; }
run() { "$bin" --headless --data "$work/data" --config /dev/null --seed 1 --script - "$@"; }
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u; }

# a run that neither draws a picture nor fetches anything
libs=$(loaded run <<< 'frame 2')
for lib in libSDL2 libSDL2_mixer libcurl liblo libqz_; do
  if grep -q "$lib" <<< "$libs"; then fail "a plain headless run loads $lib"; fi
done
# the first shot opens the window module (and SDL); the first request the web module (and curl)
libs=$(loaded run <<< "shot $work/a.png")
grep -q libqz_window <<< "$libs" || fail "a shot does not open libqz_window.so"
grep -q libcurl <<< "$libs" && fail "a shot loads curl"
[ -s "$work/a.png" ] || fail "no picture written"
# remote cues open the OSC module, and liblo with it, only when asked for
printf 'key = "faces-load-key"\n' > "$work/cues.toml"
libs=$(loaded timeout -s TERM 3 "$bin" --headless --data "$work/osc" --config /dev/null --cues "$work/cues.toml" \
         --osc 0 --script - <<< 'frame 2' || true)
grep -q libqz_osc <<< "$libs" || fail "--osc does not open libqz_osc.so"
grep -q liblo <<< "$libs" || fail "--osc does not load liblo"
libs=$(loaded run <<< $'pref-set CITYNAME text 北京\nscreen 3\nwait 2')
grep -q libqz_curl <<< "$libs" || fail "the weather request does not open libqz_curl.so"
grep -q libSDL2 <<< "$libs" && fail "the weather request loads SDL"

# no modules at all: the headless face starts; a shot fails saying why; requests fail, the panel
# waits for data as it does offline
export QZ_MODULE_DIR=$work/none
set +e
out=$(run 2>&1 <<< $'frame 2\nshot '"$work/b.png")
rc=$?
set -e
[ $rc -ne 0 ] || fail "a shot without its module passed"
grep -q "libqz_window.so" <<< "$out" || fail "the shot's failure does not name the module: $out"
run > /dev/null 2>&1 <<< $'pref-set CITYNAME text 北京\nscreen 3\nwait 2\nexpect IPLocationExample.text_day1_weather text = 等待数据' ||
  fail "the weather screen without the web module"
grep -q "cannot load the web client" "$work/data/qiongzhou.log" || fail "no word in the log of the missing web module"

# the window face without its module: one clear line, exit 1
set +e
out=$(env -u DISPLAY "$bin" --data "$work/data" --config /dev/null 2>&1)
rc=$?
set -e
[ $rc -eq 1 ] || fail "the window without its module gave exit $rc"
grep -q -- "--headless" <<< "$out" || fail "no mention of the headless face: $out"
# the window without the sound module: it runs, taps make no sound, the log says why once
if command -v xvfb-run > /dev/null; then
  mkdir -p "$work/window-only"
  ln -s "$(dirname "$bin")/libqz_window.so" "$work/window-only/"
  QZ_MODULE_DIR=$work/window-only SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" \
    "$bin" --size 1280x720 --data "$work/data" --config /dev/null --seed 1 \
    --script "$(dirname "$0")/../window/tap_and_quit.txt" > /dev/null 2>&1 || fail "the window without sound"
  [ "$(grep -c "cannot load the sound library" "$work/data/qiongzhou.log")" -eq 1 ] ||
    fail "the missing sound module is not said once in the log"
fi
echo "faces load what they need when they need it"
