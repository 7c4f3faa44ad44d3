#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

program="$build/src/qt/yeltcoin-qt"
# The desktop program needs a display (or a Qt platform the user chose, such
# as QT_QPA_PLATFORM=offscreen); without one the headless node runs in its
# place: the node's real start-up without a window (stop it with Ctrl-C or
# `stop`).
if [ -x "$program" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi
node="$build/tests/functional/testnode/yelt_testnode"
if [ -x "$node" ]; then
  if [ -x "$program" ]; then
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); starting the headless node instead." >&2
  else
    echo "run.sh: the desktop program (yeltcoin-qt) is not built; starting the headless node." >&2
  fi
  exec "$node" "$@"
fi
echo "run.sh: everything is built, but there is no program to start: see README.md."
