#!/usr/bin/env bash
# Builds one libFuzzer target with ASan and UBSan (clang) and fuzzes it,
# starting from its seed corpus:
#   scripts/fuzz.sh TARGET [SECONDS]     e.g. scripts/fuzz.sh transaction 60
#   scripts/fuzz.sh --list               the targets (fuzz/fuzz_targets.h)
# New inputs go to a scratch copy of the corpus, findings (crashes, leaks,
# oversized allocations, timeouts) to $BUILD_DIR/fuzz-findings/. JOBS sets
# the build's parallelism, BUILD_DIR the build folder (build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

targets() { sed -n 's/^ *X(\([a-z0-9_]*\), .*/\1/p' fuzz/fuzz_targets.h; }

if [ "${1:-}" = "--list" ]; then
  targets
  exit 0
fi
target="${1:-}"
seconds="${2:-60}"
if [ -z "$target" ] || ! targets | grep -qx "$target"; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS]; targets:" >&2
  targets | sed 's/^/  /' >&2
  exit 2
fi

bash scripts/install-deps.sh --fuzz
build="${BUILD_DIR:-build-fuzz}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DYELT_SANITIZE=address,undefined -DYELT_BUILD_FUZZ=ON \
  -DYELT_BUILD_TESTS=OFF -DYELT_BUILD_BENCH=OFF
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "fuzz_$target"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "fuzz/corpus/$target/." "$scratch/"
findings="$build/fuzz-findings"
# A target may have a dictionary of the tokens its input is made of.
dict=()
if [ -f "fuzz/dict/$target.dict" ]; then dict=(-dict="fuzz/dict/$target.dict"); fi
mkdir -p "$findings"

# -rss_limit_mb and -malloc_limit_mb make any allocation a reader does not
# bound a finding; a forged length may cost one read batch, never more.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/fuzz/fuzz_$target" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=64 \
  -max_len=65536 -print_final_stats=1 "${dict[@]}" \
  -artifact_prefix="$findings/$target-" "$scratch"
