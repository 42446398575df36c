#!/usr/bin/env bash
# The window face under a virtual display: it starts, draws frames, takes a scripted tap on the
# side-menu button and quits cleanly. Without any display it says so in one line and fails.
set -euo pipefail
bin=$1; here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d); trap 'rm -rf "$data"' EXIT

# no display at all: one clear line naming the headless face, non-zero exit
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= "$bin" --data "$data" --config /dev/null 2>&1)
rc=$?
set -e
if [ $rc -eq 0 ]; then echo "FAIL: started without a display"; exit 1; fi
case "$out" in
  *"--headless"*) ;;
  *) echo "FAIL: no mention of the headless face: $out"; exit 1 ;;
esac

SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$bin" --size 1280x720 --data "$data" --config /dev/null --seed 1 --script "$here/tap_and_quit.txt"

# a malformed settings file: one line naming the file and line, exit 2, no crash on the way out
printf 'culture = \n' > "$data/bad.toml"
set +e
out=$(SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a "$bin" --data "$data" --config "$data/bad.toml" 2>&1)
rc=$?
set -e
if [ $rc -ne 2 ]; then echo "FAIL: malformed settings gave exit $rc: $out"; exit 1; fi
case "$out" in
  *"bad.toml:1"*) ;;
  *) echo "FAIL: the settings error does not name the file and line: $out"; exit 1 ;;
esac

# the app's quit ends a demo at once, whatever the script still holds
printf 'frame 2\nquit\nwait 100\nexpect UIcontroller.currentUIid = 99\n' > "$data/quit.txt"
SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$bin" --size 1280x720 --data "$data" --config /dev/null --script "$data/quit.txt"
echo "window face: started, tapped, quit"
