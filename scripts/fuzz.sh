#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time. Usage: scripts/fuzz.sh [seconds per target, default 300]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${1:-300}"
BUILD="$ROOT/build-fuzz"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_FUZZ=ON -DOV_TESTS=OFF -DOV_BENCH=OFF -DOV_QT=OFF -DOV_X11=OFF
ninja -j2 -C "$BUILD" fuzz_codec fuzz_link fuzz_guard

status=0
for target in fuzz_codec fuzz_link fuzz_guard; do
  corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${SECONDS_EACH}s =="
  if ! "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=4096 -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/$target-" -print_final_stats=1 "$corpus"; then
    echo "== $target FAILED (see $BUILD/$target-*) =="
    status=1
  fi
done
exit $status
