#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   YELT_SANITIZE=address,undefined scripts/test.sh   builds with sanitizers
#   BUILD_DIR=...                                      chooses the build folder
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

sanitize="${YELT_SANITIZE:-}"
if [ -n "$sanitize" ]; then
  build="${BUILD_DIR:-build-${sanitize//,/-}}"
else
  build="${BUILD_DIR:-build}"
fi
jobs="$(nproc)"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYELT_SANITIZE="$sanitize"
cmake --build "$build" -j "$jobs"
cd "$build"
TZ=UTC ctest --output-on-failure -j "$jobs"
