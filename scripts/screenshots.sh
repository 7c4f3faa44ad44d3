#!/usr/bin/env bash
# Starts the desktop program on a fresh regtest data directory under Xvfb
# and saves a PNG of every window and page it reaches (the watcher of
# tests/qt/shell/driver lists them), then one of an error box.
#   scripts/screenshots.sh [FOLDER]      default FOLDER: <build>/screenshots
#   BUILD_DIR=... JOBS=...               build folder and parallel jobs
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target yelt_qt_driver yelt_qt_send_screens yelt_qt_kv_screens

out="${1:-$build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home/runtime" "$tmp/data"
chmod 700 "$tmp/home/runtime"

run() {
  env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home/runtime" \
      QT_QPA_PLATFORM=xcb YELT_SCREENSHOT_DIR="$out" \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/qt/shell/yelt_qt_driver" "$@"
}

quiet=(-listen=0 -dnsseed=0 -connect=0 -upnp=0 -listenonion=0 -discover=0 -server=0)
run -regtest -datadir="$tmp/data" "${quiet[@]}"
# An entry error, for the look of the program's message boxes.
run -regtest -testyelt -datadir="$tmp/data" || true

# The wallet's overview, history and details pages on a small regtest history.
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target yelt_qt_historypages_tests
env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home/runtime" TZ=UTC \
    QT_QPA_PLATFORM=xcb YELT_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/qt/wallet/yelt_qt_historypages_tests" pictures

# The send page and coin control over a regtest wallet of their own.
env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home/runtime" \
    QT_QPA_PLATFORM=xcb YELT_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/qt/wallet/yelt_qt_send_screens"
# The key-value pages and dialogs, on an in-process regtest node of their own.
mkdir -p "$tmp/kvhome"
env HOME="$tmp/kvhome" XDG_CONFIG_HOME="$tmp/kvhome/config" QT_QPA_PLATFORM=offscreen TZ=UTC \
    YELT_SCREENSHOT_DIR="$out" "$build/tests/qt/kv/yelt_qt_kv_screens" > /dev/null

# The wallet view's seven pages and the passphrase, message and request dialogs.
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target yelt_qt_pages_screens
env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_RUNTIME_DIR="$tmp/home/runtime" TZ=UTC \
    QT_QPA_PLATFORM=xcb YELT_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/qt/wallet/yelt_qt_pages_screens"

echo "screenshots in $out:"
ls "$out"
