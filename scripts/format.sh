#!/usr/bin/env bash
# Checks that the tree's C++ follows .clang-format (clang-format --dry-run -Werror over every
# tracked source but those in scripts/format_pending.txt, which are not in the style yet).
#   ./scripts/format.sh               check; lists each file that is not in the style
#   ./scripts/format.sh --fix FILE..  rewrite the files given in the style
# A new file is checked from the start; a file leaves the pending list when it is reformatted.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is missing; run ./scripts/setup.sh" >&2; exit 1; }
if [ "${1:-}" = --fix ]; then
  shift
  [ $# -gt 0 ] || { echo "format.sh: --fix needs the files to rewrite" >&2; exit 2; }
  exec clang-format -i --style=file "$@"
fi
[ $# -eq 0 ] || { echo "format.sh: unknown argument $1 (see the top of the script)" >&2; exit 2; }
# the tracked files are the tree's; outside a checkout there is no list to check (the suite skips)
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "format.sh: not a git checkout" >&2; exit 77; }
pending=scripts/format_pending.txt
files=$(git ls-files -- '*.cpp' '*.hpp' | grep -vxF -f <(grep -v '^#' "$pending" | sed '/^$/d') || true)
bad=$(printf '%s\n' "$files" | xargs -r -P"${QZ_JOBS:-4}" -n 8 sh -c '
  for f; do clang-format --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ -n "$bad" ]; then
  printf '%s\n' "$bad" | sed 's/^/not in the style of .clang-format: /' >&2
  echo "format.sh: rewrite them with ./scripts/format.sh --fix FILE.. (and look at the result)" >&2
  exit 1
fi
echo "format.sh: $(printf '%s\n' "$files" | wc -l) files in the style ($(grep -cv '^#\|^$' "$pending") pending)"
