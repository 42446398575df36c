#!/usr/bin/env bash
# F11 on an X server with no window manager (as kiosk machines on sets run): after a resize, full
# screen fills the display exactly, the clock in its top-right corner included, and F11 again
# gives the window back its own place and size.
set -euo pipefail
bin=$1
command -v xdotool >/dev/null && command -v import >/dev/null || { echo "full screen: needs xdotool and imagemagick"; exit 77; }
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
app=
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
SDL_AUDIODRIVER=dummy "$bin" --size 1280x720 --data "$work" --config /dev/null --seed 1 >"$work/log" 2>&1 &
app=$!
win=
for _ in $(seq 200); do win=$(xdotool search --pid $app 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/log"; exit 1; }
sleep 1
geometry() { xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x","y" "w"x"h}'; }
# the clock's corner of the display holds its ink (dimmed while the about panel is open)
clock_shows() {
  import -window root "$work/shot.png"
  local max
  max=$(convert "$work/shot.png" -crop 440x50+1440+20 -colorspace gray -format "%[fx:maxima]" info:)
  awk -v m="$max" 'BEGIN{exit !(m > 0.25)}'
}
xdotool windowsize "$win" 1000 600
sleep 0.7
before=$(geometry)
xdotool windowfocus --sync "$win"
xdotool key F11
sleep 1
full=$(geometry)
[ "$full" = "0,0 1920x1080" ] || { echo "FAIL: full screen is $full, not the whole display"; exit 1; }
clock_shows || { echo "FAIL: the full-screen picture lacks its top-right corner (the clock)"; exit 1; }
xdotool key F11
sleep 1
back=$(geometry)
[ "$back" = "$before" ] || { echo "FAIL: back from full screen at $back, was $before"; exit 1; }
echo "full screen: $before -> $full -> $back"
