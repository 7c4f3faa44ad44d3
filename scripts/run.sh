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
echo "run.sh: everything is built, but there is no program to start yet:"
echo "the desktop program (yeltcoin-qt) has not been written. See README.md."
