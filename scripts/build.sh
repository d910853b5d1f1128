#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1 with extra CMake
# arguments after it). `--target NAME` among them builds only that target and
# what it needs, e.g. `scripts/build.sh build --target tvrn2` for the program.
# TVRN2_WARNINGS_AS_ERRORS=1 (set by .ci/run) makes compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
werror=OFF
[ "${TVRN2_WARNINGS_AS_ERRORS:-0}" != 1 ] || werror=ON
configure=(-DCMAKE_COMPILE_WARNING_AS_ERROR="$werror")
targets=()
while (($#)); do
  if [ "$1" = --target ] && (($# > 1)); then
    targets+=(--target "$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done
cmake -S . -B "$dir" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$dir" -j2 "${targets[@]}"
