#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   YELT_SANITIZE=address,undefined scripts/test.sh   builds with sanitizers
#   BUILD_DIR=...                                      chooses the build folder
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="${YELT_SANITIZE:-}"
if [ -n "$sanitize" ]; then
  build="${BUILD_DIR:-build-${sanitize//,/-}}"
else
  build="${BUILD_DIR:-build}"
fi
jobs="$(nproc)"
ctest_args=()
deps_args=()
case ",$sanitize," in
  *,thread,*)
    deps_args+=(--clang)
    # GCC miscompiles under ThreadSanitizer (see CMakeLists.txt): clang builds it.
    export CC="${CC:-clang}" CXX="${CXX:-clang++}"
    # What needs minutes of proof of work under it is labelled long and left
    # out; every other suite runs, the wallet and desktop ones included
    # (tests/sanitizers/tsan.supp silences the reports from inside the
    # uninstrumented libraries they use).
    ctest_args+=(-LE long)
    ;;
esac
bash scripts/install-deps.sh "${deps_args[@]}"

# A plain build uses the folder and options of scripts/run.sh, so either
# script finds the other's build up to date.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYELT_SANITIZE="$sanitize"
cmake --build "$build" -j "$jobs"
cd "$build"
TZ=UTC ctest --output-on-failure -j "$jobs" "${ctest_args[@]}"
