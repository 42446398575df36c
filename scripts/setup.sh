#!/usr/bin/env bash
# Installs the Debian packages the terminal needs to build, run and test.
# Safe to run again: only what is missing is installed.
set -euo pipefail

PKGS=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libstb-dev
  libcurl4-openssl-dev ca-certificates libpugixml-dev nlohmann-json3-dev
  libsqlite3-dev libglm-dev libtomlplusplus-dev
  libspdlog-dev libfmt-dev libfast-float-dev libturbojpeg0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # the tree's habits: C++ format and lint (scripts/format.sh, scripts/lint.sh), the page's
  # JavaScript checker
  clang-format clang-tidy eslint
  fonts-noto-cjk fonts-noto-core fonts-noto-extra fonts-symbola
  xvfb xauth
  # the window tests drive it with xdotool; the file chooser's portal test runs a private bus
  xdotool dbus dbus-bin python3-dbus python3-gi libdbus-1-dev
  # remote cues over OSC (a module opened only with --osc), and oscsend/oscdump to try them
  liblo-dev liblo-tools
  python3
  # the browser face: its compiler, font subsets, icons, and the real-browser test
  emscripten fonttools imagemagick chromium nodejs
  # the same tests in the other engines: Firefox over WebDriver BiDi, WebKit through its WebDriver
  firefox-esr webkit2gtk-driver libgl1-mesa-dri
)
# npm comes with some builds of nodejs and as its own package in Debian's
command -v npm >/dev/null 2>&1 || PKGS+=(npm)
if [ "${1:-}" = "--assets" ]; then
  PKGS+=(sox espeak-ng)
fi
if [ "${1:-}" = "--perf" ]; then
  # scripts/perf.sh times whole runs with hyperfine; callgrind and heaptrack profile them
  PKGS+=(hyperfine valgrind heaptrack)
fi

# The pinned node modules (package-lock.json): the node runner's XML parser and puppeteer-core,
# which drives Debian's chromium and firefox-esr and downloads no browser of its own.
node_modules() {
  cd "$(dirname "$0")/.."
  if [ -d node_modules/puppeteer-core ] && [ -d node_modules/@xmldom/xmldom ] &&
     [ node_modules/.package-lock.json -nt package-lock.json ]; then
    return 0
  fi
  echo "setup: npm ci (the pinned node modules)"
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
}

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PKGS[@]} packages are installed"
  node_modules
  exit 0
fi

echo "setup: installing ${#missing[@]} missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: not root and no sudo; install these packages by hand: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -q; then
  echo "setup: apt-get update failed; check the package sources" >&2
  exit 1
fi
if ! $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get install failed for: ${missing[*]}" >&2
  exit 1
fi
node_modules
echo "setup: done"
