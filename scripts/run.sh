#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

program="$build/src/qt/yeltcoin-qt"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
# Until the desktop program exists, the headless node runs in its place: the
# node's real start-up without a window (stop it with Ctrl-C or `stop`).
node="$build/tests/functional/testnode/yelt_testnode"
if [ -x "$node" ]; then
  echo "run.sh: the desktop program (yeltcoin-qt) is not written yet; starting the headless node." >&2
  exec "$node" "$@"
fi
echo "run.sh: everything is built, but there is no program to start: see README.md."
