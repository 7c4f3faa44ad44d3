#!/usr/bin/env bash
# A build folder configured by scripts/test.sh and then by scripts/run.sh
# (or again by either) keeps every build step as it was, so either script
# finds the other's build up to date. Configures a fresh folder with the
# configure line of scripts/test.sh and then of scripts/run.sh (a plain
# build, the one both share; the first configure of a folder is the one that
# differs) and compares the commands of every step; builds nothing.
#   same_steps_on_reconfigure.sh <source folder> <work folder>
# The compilers come from CC and CXX, as for the scripts.
set -euo pipefail
source_dir="$1"
work="$2"

rm -rf "$work"
mkdir -p "$work"
build="$work/build"

configure_line() {
  local script="$source_dir/scripts/$1" line
  line="$(grep -E '^cmake -S \. -B "\$build" ' "$script")" || {
    echo "no configure line (cmake -S . -B \"\$build\" ...) in $script" >&2
    exit 1
  }
  if [ "$(printf '%s\n' "$line" | wc -l)" -ne 1 ]; then
    echo "more than one configure line in $script" >&2
    exit 1
  fi
  printf '%s\n' "$line"
}

configure() {
  local line
  line="$(configure_line "$1")"
  # The line as the script runs it: from the checkout, a plain build.
  (cd "$source_dir" && sanitize="" && eval "$line") > "$work/configure-$2.log" 2>&1 || {
    echo "configure $2 ($1) failed:" >&2
    cat "$work/configure-$2.log" >&2
    exit 1
  }
  ninja -C "$build" -t commands > "$work/commands-$2.txt"
}

configure test.sh 1
configure run.sh 2

if ! diff "$work/commands-1.txt" "$work/commands-2.txt" > "$work/steps.diff"; then
  echo "the configure of scripts/run.sh changed $(grep -c '^>' "$work/steps.diff") build steps" \
       "of scripts/test.sh's; the first of them, before and after:" >&2
  grep -m 1 '^<' "$work/steps.diff" >&2
  grep -m 1 '^>' "$work/steps.diff" >&2
  exit 1
fi
rm -rf "$work"
