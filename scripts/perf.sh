#!/usr/bin/env bash
# Whole-program figures of the README's performance table: start-up, memory and the window's CPU
# when idle or animating. Needs a Release build in build/ (or BUILD=dir) and Xvfb for the window
# rows. Prints one line per figure; asserts nothing.
#
#   scripts/perf.sh            every figure
#   scripts/perf.sh headless   only the headless rows
#   scripts/perf.sh window     only the window rows
#   scripts/perf.sh screens    the window's frame times around each screen change, the planet's
#                              and the map's CPU
#   scripts/perf.sh 3d         the planet's CPU only: about panel open, closed (the notice opens
#                              halfway through), closed with no notice
#
# SIZE=1280x720 changes the window size, SECONDS_IDLE the length of each CPU sample (default 10),
# QZ_RENDERER=software|gl picks the window's renderer (default: the app's own choice).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=$(realpath "$BUILD/qiongzhou")
SIZE=${SIZE:-1920x1080}
SAMPLE=${SECONDS_IDLE:-10}
what=${1:-all}
[ -x "$BIN" ] || { echo "perf: no $BIN; build first (cmake --build $BUILD)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

hz=$(getconf CLK_TCK)
# user + system CPU ticks of a process
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# peak resident set of a running process, MB
hwm() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# every screen once, ending on the home screen (screen 9 lets only the home screen follow it)
visit_all() {
  for n in 1 2 3 4 5 6 7 8 10 11 12 0 9 0; do printf 'screen %s\nwait 1\n' "$n"; done
}

headless() {
  local data=$work/headless
  mkdir -p "$data"
  printf 'frame 2\n' > "$work/two.txt"
  local run=("$BIN" --headless --data "$data" --config /dev/null --seed 1 --script "$work/two.txt")
  "${run[@]}" > /dev/null  # the store exists: later runs measure a usual start
  if command -v hyperfine > /dev/null; then
    hyperfine -N --warmup 5 --runs 100 --export-json "$work/h.json" "${run[*]}" > /dev/null
    python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("headless start -> 2 frames -> quit: %.1f ms mean, %.1f ms min (hyperfine, 100 runs)" % (r["mean"]*1e3, r["min"]*1e3))' "$work/h.json"
  else
    local t0 t1 n=50
    t0=$EPOCHREALTIME
    for _ in $(seq $n); do "${run[@]}" > /dev/null; done
    t1=$EPOCHREALTIME
    python3 -c "print('headless start -> 2 frames -> quit: %.1f ms mean (%d runs; hyperfine not installed)' % (($t1 - $t0) * 1e3 / $n, $n))"
  fi
  { visit_all; printf 'quit\n'; } > "$work/visit.txt"
  /usr/bin/time -v "$BIN" --headless --data "$data" --config /dev/null --seed 1 --script "$work/visit.txt" \
    > /dev/null 2> "$work/time.txt"
  awk '/Maximum resident/ { printf "headless peak RSS, every screen visited: %.1f MB\n", $6 / 1024 }' "$work/time.txt"
  printf 'libraries mapped by the headless face: %s\n' \
    "$(LD_DEBUG=libs "${run[@]}" 2>&1 >/dev/null | grep -c 'calling init:' || true)"
}

start_xvfb() {
  local d
  for d in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
    Xvfb ":$d" -screen 0 "${SIZE}x24" -nolisten tcp > /dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$d"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && return 0; sleep 0.1; done
  done
  echo "perf: cannot start Xvfb" >&2
  exit 1
}

# Starts the window face with a demo script (it stays open after it), lets it settle, then
# samples the CPU of the app and of the X server over $SAMPLE seconds: each process's own user +
# system time, all its threads together (the app's share of a core, whatever cores it ran on; the
# X server's, copying what the app sent, beside it). The store holds a won lottery, so the notice
# opens over the screen 10 s after the start, halfway through a sample after a 5 s settle; a
# fourth argument "nowin" leaves the store without it (the screen alone all the while).
window_cpu() {
  local label=$1 script=$2 settle=$3 win=${4:-win}
  local data=$work/window-$label
  mkdir -p "$data"
  [ "$win" = nowin ] ||
    "$BIN" --headless --data "$data" --config /dev/null --seed 1 --script - > /dev/null <<< 'pref-set CHOUQIANFINAL text 1'
  SDL_AUDIODRIVER=dummy "$BIN" --size "$SIZE" --data "$data" --config /dev/null --seed 1 \
    --script "$script" > /dev/null 2>&1 &
  app_pid=$!
  sleep "$settle"
  local a0 x0 a1 x1
  a0=$(ticks $app_pid); x0=$(ticks $xvfb_pid)
  sleep "$SAMPLE"
  a1=$(ticks $app_pid); x1=$(ticks $xvfb_pid)
  printf 'window %s, %s: app %d %% of a core, X server %d %% (over %s s), peak RSS %s MB\n' \
    "$label" "$SIZE" $(( (a1 - a0) * 100 / (hz * SAMPLE) )) $(( (x1 - x0) * 100 / (hz * SAMPLE) )) \
    "$SAMPLE" "$(hwm $app_pid)"
  kill $app_pid; wait $app_pid 2>/dev/null || true
  app_pid=""
  grep -h 'first frame' "$data/qiongzhou.log" | tail -1 | sed 's/^/  /' || true
}

window() {
  start_xvfb
  printf 'frame 1\n' > "$work/idle.txt"
  printf 'screen 4\n' > "$work/engine.txt"
  window_cpu "idle on the home screen" "$work/idle.txt" 15  # the card types in, the notice opens
  window_cpu "on the engine screen" "$work/engine.txt" 5
  # start to first drawn frame, five starts
  local data=$work/window-start
  mkdir -p "$data"
  printf 'frame 5\nquit\n' > "$work/quick.txt"
  for _ in 1 2 3 4 5; do
    SDL_AUDIODRIVER=dummy "$BIN" --size "$SIZE" --data "$data" --config /dev/null --seed 1 \
      --script "$work/quick.txt" > /dev/null 2>&1
  done
  printf 'window start -> first drawn frame (5 starts): %s\n' \
    "$(grep -ho 'first frame drawn [0-9]* ms' "$data/qiongzhou.log" | awk '{ print $4 }' | tr '\n' ' ')ms"
  # every screen visited, then quit: peak RSS of the whole process
  { visit_all; printf 'quit\n'; } > "$work/visit.txt"
  data=$work/window-visit
  mkdir -p "$data"
  SDL_AUDIODRIVER=dummy /usr/bin/time -v "$BIN" --size "$SIZE" --data "$data" --config /dev/null --seed 1 \
    --script "$work/visit.txt" > /dev/null 2> "$work/wtime.txt" || true
  awk '/Maximum resident/ { printf "window peak RSS, every screen visited: %.1f MB\n", $6 / 1024 }' "$work/wtime.txt"
  grep -h 'renderer' "$data/qiongzhou.log" | tail -1 | sed 's/^/  /' || true
}

# Frame times of the window (QZ_FRAME_TIMES: step, draw, the interval since the frame before,
# and the draw's two parts, building the list and presenting it; ms) around a change to each screen from the home screen: the stall of the change (the
# longest step + draw of its frames), then over the 2 s after it the longest step + draw, the
# frames a second the viewer sees (from the intervals) and the longest interval. The map and the
# planet open with a camera flight. Ends with the worst stall and the planet's and map's CPU.
# QZ_RASTER=sdl|world|all picks what the span rasteriser draws (the window's default: all).
screen_frames() {
  start_xvfb
  local data=$work/window-screens
  mkdir -p "$data"
  "$BIN" --headless --data "$data" --config /dev/null --seed 1 --script - > /dev/null <<< 'pref-set CHOUQIANFINAL text 1'
  local n name
  : > "$work/stalls.txt"
  for n in ${SCREENS:-1 2 3 4 5 6 7 8 10 11 12}; do
    printf 'wait 2\nscreen %s\nwait 2\nquit\n' "$n" > "$work/change.txt"
    QZ_FRAME_TIMES=$work/times.txt SDL_AUDIODRIVER=dummy "$BIN" --size "$SIZE" --data "$data" --config /dev/null \
      --seed 1 --script "$work/change.txt" > /dev/null 2>&1 || true
    name=$(sed -n "s/.*{$n, \"\\([^\"]*\\)\".*/\\1/p" src/app/screens.cpp)
    # frame 120 is the change: 2 s at 60 frames
    python3 - "$work/times.txt" "$n" "$name" "$work/stalls.txt" <<'PY'
import sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
total = [r[0] + r[1] for r in rows]
k = 120  # the frame of the change
change = max(total[k - 1:k + 2])
at = total.index(change, k - 1)
after = total[k + 2:k + 122]
# the interval of frame j ends at its start: the change's own frame shows in the one after it
gaps = [r[2] for r in rows[k + 1:k + 122] if len(r) > 2]
fps = "%4.1f fps, longest frame %5.1f ms" % (1000.0 * len(gaps) / sum(gaps), max(gaps)) if gaps else "no intervals"
parts = " = build %.1f + present %.1f" % (rows[at][3], rows[at][4]) if len(rows[at]) > 4 else ""
print("window screen %2s %-9s change %5.1f ms (step %.1f + draw %.1f%s); next 2 s: longest work %5.1f ms, %s"
      % (sys.argv[2], sys.argv[3], change, rows[at][0], rows[at][1], parts, max(after), fps))
open(sys.argv[4], "a").write("%s %s %.1f\n" % (sys.argv[2], sys.argv[3], change))
PY
  done
  sort -k3 -n -r "$work/stalls.txt" | head -1 | awk '{ printf "worst screen-change stall: %s ms (screen %s %s)\n", $3, $1, $2 }'
  printf 'wait 1\nscreen 10\n' > "$work/planet.txt"
  window_cpu "on the planet screen" "$work/planet.txt" 5
  printf 'wait 3\nkey esc\nscreen 10\n' > "$work/planet2.txt"
  window_cpu "on the planet screen, about panel closed" "$work/planet2.txt" 5
  window_cpu "on the planet screen, about panel closed, no notice" "$work/planet2.txt" 5 nowin
  printf 'wait 1\nscreen 8\n' > "$work/map.txt"
  window_cpu "on the map screen" "$work/map.txt" 5
}

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
case $what in
  headless) headless ;;
  window) window ;;
  screens) screen_frames ;;
  3d) start_xvfb; printf 'wait 1\nscreen 10\n' > "$work/planet.txt"; window_cpu "on the planet screen" "$work/planet.txt" 5
      printf 'wait 3\nkey esc\nscreen 10\n' > "$work/planet2.txt"; window_cpu "on the planet screen, about panel closed" "$work/planet2.txt" 5
      window_cpu "on the planet screen, about panel closed, no notice" "$work/planet2.txt" 5 nowin ;;
  all) headless; window; screen_frames ;;
  *) echo "perf: unknown part $what (headless, window, screens, 3d or nothing for all)" >&2; exit 2 ;;
esac
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
