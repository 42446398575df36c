#!/usr/bin/env bash
# The portal's file chooser against a stand-in on a private session bus: a chosen file, a
# cancel; then a private bus with no portal at all, where the pick goes on to the next chooser.
set -euo pipefail
tests=$1; here=$(cd "$(dirname "$0")" && pwd)
command -v dbus-run-session >/dev/null || { echo "portal: needs dbus-run-session"; exit 77; }
/usr/bin/python3 -c "import dbus, gi" 2>/dev/null || { echo "portal: needs python3-dbus and python3-gi"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics dir"
export QZ_PORTAL_LOG=$work/calls.jsonl QZ_PORTAL_FILE="$work/pics dir/a b.png" QZ_PORTAL_URI="${work// /%20}/pics%20dir/a%20b.png"
dbus-run-session -- bash -c '
  /usr/bin/python3 "$1/fixtures/portal_standin.py" "$QZ_PORTAL_LOG" "file://${QZ_PORTAL_URI}" cancel &
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null | grep -q true && break
    sleep 0.05
  done
  "$2" --gtest_filter="PortalPicker.WithThePortal*"
' _ "$here" "$tests"
# the stand-in was asked twice: the test ran, it did not skip
[ "$(wc -l < "$QZ_PORTAL_LOG")" -eq 2 ] || { echo "FAIL: the portal stand-in was not asked twice"; exit 1; }
QZ_PORTAL_NONE=1 dbus-run-session -- "$tests" --gtest_filter="PortalPicker.WithoutAPortal*"
