#!/usr/bin/env bash
# Runs the tree's checkers and fails on any finding:
#   - clang-tidy with the checks of .clang-tidy over every source of src/ the native build
#     compiles (compile commands from build/, configured if missing);
#   - eslint over the page's JavaScript (web/page/*.js, rules in web/page/.eslintrc.json).
#   ./scripts/lint.sh              both
#   ./scripts/lint.sh --js         the page's JavaScript only (the suite's habits.page_js)
#   ./scripts/lint.sh FILE..       clang-tidy over these C++ files only
# QZ_JOBS sets how many clang-tidy runs go at once (default 4). The browser face's own C++
# (the web/ and webgl/ folders, src/app/web/) is not in the native build and is not linted here.
set -euo pipefail
cd "$(dirname "$0")/.."

# web/relay_client.js belongs to the relay's work and is checked once that lands
page_js() {
  command -v eslint >/dev/null || { echo "lint.sh: eslint is missing; run ./scripts/setup.sh" >&2; return 1; }
  local files=()
  for f in web/page/*.js; do [ "$f" = web/page/relay_client.js ] || files+=("$f"); done
  # Debian's eslint finds its modules there; the unix format needs nothing more
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} eslint -f unix "${files[@]}" ||
    { echo "lint.sh: the page's JavaScript has findings (above)" >&2; return 1; }
  echo "lint.sh: ${#files[@]} JavaScript files of the page, no findings"
}

cpp() {
  command -v clang-tidy >/dev/null || { echo "lint.sh: clang-tidy is missing; run ./scripts/setup.sh" >&2; return 1; }
  local build=${QZ_BUILD:-build} files=()
  if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  if [ $# -gt 0 ]; then
    files=("$@")
  else
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD/src/" <<'PY'
import json, sys
root = sys.argv[2]
print('\n'.join(sorted({e['file'] for e in json.load(open(sys.argv[1])) if e['file'].startswith(root)})))
PY
    )
  fi
  local out; out=$(mktemp -d)
  # GCC's own warning flags mean nothing to clang: its notes about them are left out
  printf '%s\n' "${files[@]}" | xargs -r -P"${QZ_JOBS:-4}" -I{} sh -c '
    log="$1/$(echo "$2" | tr / _).log"
    clang-tidy -p "$0" --quiet --extra-arg=-Wno-unknown-warning-option "$2" >"$log" 2>&1 ||
      echo "$2" >>"$1/failed"' "$build" "$out" {}
  if [ -s "$out/failed" ]; then
    for f in $(sort "$out/failed"); do
      grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' "$out/$(echo "$f" | tr / _).log" || true
    done
    echo "lint.sh: clang-tidy findings in $(wc -l <"$out/failed") of ${#files[@]} files (above)" >&2
    rm -rf "$out"
    return 1
  fi
  rm -rf "$out"
  echo "lint.sh: ${#files[@]} C++ files, no findings"
}

case "${1:-}" in
  --js) page_js ;;
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' ;;
  "") status=0; cpp || status=1; page_js || status=1; exit $status ;;
  *) cpp "$@" ;;
esac
