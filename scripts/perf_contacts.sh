#!/usr/bin/env bash
# Headless start with the messenger shown, over a store of 7 contacts (the presets of a first
# start) and over one of 1 000 stored contacts: the whole process each time (`wait 3`, `screen 2`,
# `frame 2`, then it quits). The two are run alternately, so load that comes and goes weighs on
# both alike; prints the median of each and their ratio. Asserts nothing.
#
#   scripts/perf_contacts.sh          20 runs of each
#   RUNS=50 scripts/perf_contacts.sh
#   CONTACTS=5000 scripts/perf_contacts.sh   another size for the large store
#
# Needs a Release build in build/ (or BUILD=dir) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=$(realpath "$BUILD/qiongzhou")
RUNS=${RUNS:-20}
CONTACTS=${CONTACTS:-1000}
[ -x "$BIN" ] || { echo "perf_contacts: no $BIN; build first (cmake --build $BUILD)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'frame 1\n' > "$work/once.txt"
printf 'wait 3\nscreen 2\nframe 2\n' > "$work/start.txt"
run() { "$BIN" --headless --data "$1" --config /dev/null --seed 1 --script "$2" > /dev/null 2>&1; }

# the small store: what a first start writes (the presets)
mkdir -p "$work/small" "$work/large"
run "$work/small" "$work/once.txt"
run "$work/large" "$work/once.txt"
# the large store: the same file with the contacts 1..N written over the presets, as the messenger
# stores them (a name and an ID text each, and the count)
python3 - "$work/large/prefs.sqlite3" "$CONTACTS" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
n = int(sys.argv[2])
rows = [("CHATCOUNT", 2, n)]
for k in range(1, n + 1):
    rows.append(("CHATNAME%d" % k, 1, "联系人 %d" % k))
    rows.append(("CHATPERSONID%d" % k, 1, "CN>1711-11-%d" % k))
db.executemany("INSERT OR REPLACE INTO prefs(key, type, value) VALUES (?, ?, ?)", rows)
db.commit()
EOF
# both stores as a usual start finds them
run "$work/small" "$work/start.txt"
run "$work/large" "$work/start.txt"

: > "$work/small.t"
: > "$work/large.t"
for _ in $(seq "$RUNS"); do
  for which in small large; do
    t0=$EPOCHREALTIME
    run "$work/$which" "$work/start.txt"
    t1=$EPOCHREALTIME
    echo "$t0 $t1" >> "$work/$which.t"
  done
done

python3 - "$work/small.t" "$work/large.t" "$RUNS" "$CONTACTS" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'EOF'
import statistics, sys
def times(path):
    return [(float(b) - float(a)) * 1e3 for a, b in (l.split() for l in open(path))]
small, large = times(sys.argv[1]), times(sys.argv[2])
ms, ml = statistics.median(small), statistics.median(large)
print("headless start, messenger shown, 7 contacts: %.1f ms median (min %.1f), %s runs" % (ms, min(small), sys.argv[3]))
print("headless start, messenger shown, %s contacts: %.1f ms median (min %.1f), %s runs" % (sys.argv[4], ml, min(large), sys.argv[3]))
print("ratio %s / 7 contacts: %.2f x (medians), %.2f x (minima); load average %s" % (sys.argv[4], ml / ms, min(large) / min(small), sys.argv[5]))
EOF
