#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Safe to run twice: it installs only what is missing and refreshes the
# package lists only when something must be installed.
#   scripts/install-deps.sh --fuzz   also installs clang and its libFuzzer
#                                    runtime, which only scripts/fuzz.sh uses
#   scripts/install-deps.sh --clang  the same clang packages, for the
#                                    ThreadSanitizer build of scripts/test.sh
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind microsocks dbus-daemon
  # Boost (signals2, multi_index, xpressive and interprocess are header-only in libboost-dev)
  libboost-dev libboost-filesystem-dev libboost-thread-dev libboost-chrono-dev
  libboost-program-options-dev libboost-date-time-dev
  # storage, crypto, networking and serialisation libraries
  libdb5.3++-dev libleveldb-dev libsecp256k1-dev libevent-dev libsqlite3-dev
  libzmq3-dev libprotobuf-dev protobuf-compiler libunivalue-dev
  libeasyloggingpp-dev libminiupnpc-dev libqrencode-dev libssl-dev
  # linear-time regular expressions for patterns from callers
  libre2-dev
  # desktop interface (Qt 5 with its tools and SVG icons; Xvfb for the GUI tests)
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev xvfb xauth
  # Qt's own translations, which the program loads from Qt's translations
  # folder (its standard buttons and key names in the user's language)
  qttranslations5-l10n
  # keys sent to the window from outside, as a user types them (the Xvfb tests)
  xdotool
  # QR images in the GUI tests are read back with zbarimg
  zbar-tools
  # helper scripts
  python3
)

# Only for scripts/fuzz.sh (libFuzzer targets, ASan and UBSan under clang).
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

if [ "${1:-}" = "--fuzz" ] || [ "${1:-}" = "--clang" ]; then
  PACKAGES+=("${FUZZ_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
