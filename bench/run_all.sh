#!/usr/bin/env bash
# Every benchmark of the client in one run, each figure beside its baseline
# measured in the same run, its ratio and its goal, with the load average:
#   lock latency   state message to the lock up, against a bare Qt raise
#   client         idle CPU, start to covered and to the lock page, memory,
#                  against a bare browser window (bench/client_bench.sh)
#   guard cover    kill or stop of the client to the display covered (as root)
#   state cost     instructions per repeated state message (callgrind)
# While the load average is above the number of cores no verdict is given:
# a figure taken then measures the machine, not the program.
# Usage: bench/run_all.sh [build dir]
# Needs: ovclient bare_webview cafe-sim ovreg state_message_cost
#        bench_lock_latency (and for the guard: ovguard ov_fake_logind).
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$(cd "${1:-$HERE/../build}" && pwd)"
source "$HERE/load.sh"
bench_note_load
echo "== load average $(bench_load), $BENCH_CORES cores"
refusal=$(bench_refusal)
[ -z "$refusal" ] || echo "== $refusal: the figures below are printed, not judged"
failed=()

run() {
  local name=$1; shift
  echo
  echo "== $name (load average $(bench_load))"
  "$@" || failed+=("$name")
  bench_note_load
}

run "lock latency" bash "$HERE/../tests/x11client/lock_display.sh" openbox \
  "$BUILD/bench/lock_latency/bench_lock_latency"
run "client against a bare browser" bash "$HERE/client_bench.sh" "$BUILD"
if [ "$(id -u)" -eq 0 ]; then
  # The guard's tests and benchmarks share the test user and its session:
  # one at a time on a machine, as fresh_session.py asks too.
  run "guard cover" flock /tmp/ovguard-tests.lock python3 "$HERE/guard_cover.py" "$BUILD"
else
  echo; echo "== guard cover: skipped (needs root)"
fi
# Last: instruction counts do not depend on the load, but counting them loads
# the machine for a minute.
run "state cost" bash "$HERE/state_cost.sh" "$BUILD"

echo
echo "== load average at the end $(bench_load), highest one-minute load seen $BENCH_LOAD_MAX, $BENCH_CORES cores"
refusal=$(bench_refusal)
[ -z "$refusal" ] || echo "== $refusal"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "== did not finish: ${failed[*]}"
  exit 1
fi
