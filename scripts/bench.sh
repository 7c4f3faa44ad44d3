#!/usr/bin/env bash
# Builds yelt_bench and runs it; extra arguments go to Google Benchmark,
# e.g. scripts/bench.sh --benchmark_filter=Sha256
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target yelt_bench
exec "$build/bench/yelt_bench" "$@"
