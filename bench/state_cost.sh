#!/usr/bin/env bash
# Instructions the client spends on one repeated state message (the same
# state, the same page), counted by callgrind: the count hardly varies from
# run to run, so it means something on a loaded machine too.
# The whole client runs on the fake platform; what reached the platform
# during the repeats (page edits, captions, window and hook calls) is printed
# beside the count. Then, when built, the Qt view's cost of the window work
# a repeat in a session used to cause (eight figures and the caption written
# again into a real page): what a repeat no longer costs. That count takes in
# the browser's own threads and varies by about a tenth between runs.
# Usage: bench/state_cost.sh [build dir] [repeats]
set -euo pipefail
BUILD="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
REPEATS="${2:-200}"
DRIVER="$BUILD/bench/state_cost/state_message_cost"
[ -x "$DRIVER" ] || { echo "missing $DRIVER: build state_message_cost" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for state in locked session; do
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$WORK/$state.out" \
    "$DRIVER" "$state" "$REPEATS" 2>"$WORK/$state.log" | tee "$WORK/$state.txt"
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$WORK/$state.out")
  [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$WORK/$state.out")
  echo "state $state: $((total / REPEATS)) instructions per repeated state message ($total over $REPEATS)"
done
VIEW="$BUILD/bench/state_cost/view_edit_cost"
if [ -x "$VIEW" ] && [ -f "$BUILD/wsStopped.htm" ]; then
  VIEW_REPEATS=50
  QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" \
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$WORK/view.out" \
    "$VIEW" "$BUILD/wsStopped.htm" "$VIEW_REPEATS" 2>"$WORK/view.log" | tee "$WORK/view.txt"
  total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$WORK/view.out")
  [ -n "$total" ] || total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$WORK/view.out")
  echo "Qt view: $((total / VIEW_REPEATS)) instructions for the figures and caption of one session state" \
    "message ($total over $VIEW_REPEATS); a repeat now skips them"
fi
