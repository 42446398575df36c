#!/usr/bin/env bash
# Headless start with the messenger shown, over a store of 7 contacts (the presets of a first
# start) and over one of 1 000 stored contacts: the whole process each time (`wait 3`, `screen 2`,
# `frame 2`, then it quits). The two are run alternately, so load that comes and goes weighs on
# both alike; prints the median of each (wall and CPU time) and their ratio. Asserts nothing.
#
#   scripts/perf_contacts.sh          20 runs of each
#   RUNS=50 scripts/perf_contacts.sh
#   CONTACTS=5000 scripts/perf_contacts.sh   another size for the large store
#
# Needs a Release build in build/ (or BUILD=dir, or BIN=the program itself) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=$(realpath "${BIN:-$BUILD/qiongzhou}")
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

python3 - "$BIN" "$work" "$RUNS" "$CONTACTS" <<'EOF'
import os, statistics, subprocess, sys, time
binary, work, runs, contacts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
wall = {"small": [], "large": []}
cpu = {"small": [], "large": []}
for _ in range(runs):
    for which in ("small", "large"):
        cmd = [binary, "--headless", "--data", os.path.join(work, which), "--config", "/dev/null",
               "--seed", "1", "--script", os.path.join(work, "start.txt")]
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        t1 = time.perf_counter()
        if status != 0:
            sys.exit("perf_contacts: the headless run over %s failed" % which)
        wall[which].append((t1 - t0) * 1e3)
        cpu[which].append((ru.ru_utime + ru.ru_stime) * 1e3)
load = " ".join(open("/proc/loadavg").read().split()[:3])
med = statistics.median
for which, label in (("small", "7"), ("large", contacts)):
    print("headless start, messenger shown, %s contacts: %.1f ms wall median (min %.1f), %.1f ms CPU median; %d runs"
          % (label, med(wall[which]), min(wall[which]), med(cpu[which]), runs))
print("ratio %s / 7 contacts: %.2f x wall (medians), %.2f x wall (minima), %.2f x CPU (medians); load average %s"
      % (contacts, med(wall["large"]) / med(wall["small"]), min(wall["large"]) / min(wall["small"]),
         med(cpu["large"]) / med(cpu["small"]), load))
EOF
