#!/usr/bin/env bash
# Builds the browser face into build-web/ and serves it.
#   ./scripts/web.sh                 build, then serve on http://127.0.0.1:8730/
#   ./scripts/web.sh --build-only    build only
#   ./scripts/web.sh --host 0.0.0.0  serve to the local network too (a phone on the same Wi-Fi)
#   ./scripts/web.sh --port N        another port
#   ./scripts/web.sh --cues FILE     relay the sheet's cues to every prop, control page on /control
#                    [--osc PORT]    (OSC on PORT, default 8731)
set -euo pipefail
from=$PWD
cd "$(dirname "$0")/.."
build_only=0
serve_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1 ;;
    --host|--port|--osc) serve_args+=("$1" "${2:?$1 needs a value}"); shift ;;
    # the sheet as named from where the script was started
    --cues) f=${2:?$1 needs a value}; [ "${f#/}" != "$f" ] || f=$from/$f; serve_args+=("$1" "$f"); shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
for tool in emcmake emcc node pyftsubset convert; do
  command -v "$tool" >/dev/null || { echo "web.sh: $tool is missing; run ./scripts/setup.sh" >&2; exit 1; }
done
# Debian's emscripten finds its JavaScript tools (acorn) there
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f build-web/build.ninja ]; then
  emcmake cmake -S web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build-web -j"${QZ_JOBS:-8}"
if [ ! -d node_modules/@xmldom ]; then npm ci --no-audit --no-fund >/dev/null; fi
[ "$build_only" = 1 ] && exit 0
exec node web/serve.mjs --root build-web "${serve_args[@]}"
