#!/usr/bin/env bash
# Runs the given test binary as a user who is not root, so that file modes bind: root ignores
# them, and a store that cannot write could not be tested at all. Not root already: runs as is.
# Exits 77 (skipped) with a clear line when no such user can be used.
set -euo pipefail
bin=$1; shift
if [ "$(id -u)" -ne 0 ]; then exec "$bin" "$@"; fi
user=nobody
group=$(id -gn "$user" 2>/dev/null || true)
if [ -z "$group" ] || ! command -v setpriv >/dev/null 2>&1; then
  echo "SKIPPED: no user '$user' or no setpriv; these tests need a user who is not root"; exit 77
fi
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
if ! "${as_user[@]}" test -x "$bin"; then
  echo "SKIPPED: $user cannot run $bin (a folder on its path is closed to other users)"; exit 77
fi
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
chown "$user:$group" "$dir"
cd "$dir"
"${as_user[@]}" env HOME="$dir" TMPDIR="$dir" XDG_DATA_HOME="$dir" XDG_CONFIG_HOME="$dir" "$bin" "$@"
