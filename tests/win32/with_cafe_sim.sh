#!/usr/bin/env bash
# Runs the Windows link test under Wine against cafe-sim, which runs natively
# on Linux: with_cafe_sim.sh <cafe-sim> <wine> <test program> [arguments].
# Exits 77 (skipped) when there is no cafe-sim build.
set -uo pipefail
cafe_sim="$1"
shift
if [ ! -x "$cafe_sim" ]; then
  echo "cafe-sim was not built (the Linux build's cafe-sim is passed in OV_CAFE_SIM): skipped"
  exit 77
fi
log="$(mktemp)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
"$cafe_sim" --port "$port" --http-port 0 --no-console >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 1 100); do grep -q "listening" "$log" && break; sleep 0.1; done
OV_CAFE_PORT="$port" "$@"
rc=$?
echo "--- cafe-sim:"
cat "$log"
[ "$rc" -eq 0 ] || exit "$rc"
# The server's side: the greeting, then the state acknowledged and answered by a ping.
for line in "<- ?: 5|PC-WIN|" "<- PC-WIN: 36|" "<- PC-WIN:  25|"; do
  grep -qF -- "$line" "$log" || { echo "cafe-sim did not receive: $line"; exit 1; }
done
