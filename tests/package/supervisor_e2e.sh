#!/usr/bin/env bash
# Under the development start-up (ovclient-supervisor), a customer who kills
# the client during a session finds it running and locked again; a close the
# café asks for (command 22) is not undone. How long the way back takes is
# measured by the benchmark bench/guard_cover, not here.
#   supervisor_e2e.sh <build dir>          exit 77: skipped (no display)
set -uo pipefail
BIN="$(cd "$1" && pwd)"
WS=PC-PKG

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; echo "--- cafe-sim"; tail -n 30 "$T/sim.log"; echo "--- supervisor"; grep -a supervisor "$T/sup.log" | tail -n 10; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

[ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || skip "no X display"
command -v xdotool >/dev/null && command -v xprop >/dev/null || skip "xdotool and xprop are needed"
for f in ovclient ovreg cafe-sim ovclient-supervisor hook.so wsStopped.htm; do
  [ -e "$BIN/$f" ] || skip "$BIN/$f is not built"
done

T="$(mktemp -d)"
SIM_PID= SUP_PID=
cleanup() {
  [ -n "$SUP_PID" ] && kill -TERM "$SUP_PID" 2>/dev/null && sleep 1 && kill -KILL "$SUP_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  for p in $(client_pids); do kill -KILL "$p" 2>/dev/null; done
  exec 3>&- 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
mkdir -p "$T/reg" "$T/run" "$T/data" && chmod 700 "$T/run"
export OV_REGISTRY_DIR="$T/reg" XDG_RUNTIME_DIR="$T/run" XDG_DATA_HOME="$T/data"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"

# The clients of this test: ovclient processes that use this test's registry.
client_pids() {
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$BIN/ovclient" ] || continue
    tr '\0' '\n' < "$d/environ" 2>/dev/null | grep -qx "OV_REGISTRY_DIR=$T/reg" && echo "${d#/proc/}"
  done
}

# A café server on loopback, on the first free pair of ports tried.
mkfifo "$T/in" && exec 3<>"$T/in"
for _ in 1 2 3 4 5; do
  PORT=$(( 20000 + RANDOM % 20000 ))
  "$BIN/cafe-sim" --port "$PORT" --http-port $((PORT + 1)) <&3 >"$T/sim.log" 2>&1 &
  SIM_PID=$!
  sleep 0.5
  grep -q "listening on" "$T/sim.log" && ! grep -q "cannot" "$T/sim.log" && break
  kill "$SIM_PID" 2>/dev/null; SIM_PID=
done
[ -n "$SIM_PID" ] || fail "cafe-sim found no free port"

KEY='HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig'
for kv in Server=127.0.0.1 Port=$PORT HttpPort=$((PORT + 1)) WorkstationName=$WS; do
  "$BIN/ovreg" add "$KEY" /v "${kv%%=*}" /t REG_SZ /d "${kv#*=}" /f >/dev/null || fail "ovreg could not write ${kv%%=*}"
done

wait_for() {  # seconds, condition...
  local until=$(( $(now_ms) + $1 * 1000 )); shift
  while ! "$@"; do [ "$(now_ms)" -lt "$until" ] || return 1; sleep 0.05; done
}
greeted_after() { tail -n +"$1" "$T/sim.log" | grep -a -A50 "<- .*: 5|$WS|" | grep -aq "<- $WS: *36|"; }
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }
# The lock's own cover spans the whole screen; the client has a window up.
cover_up() {
  local size c WIDTH HEIGHT
  size=$(xdotool getdisplaygeometry)
  for c in $(xdotool search --onlyvisible --class '^OvLockCover$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$c")"
    [ "$WIDTH $HEIGHT" = "$size" ] && return 0
  done
  return 1
}
locked() { [ -n "$(window_of "$1")" ] && cover_up; }
unlocked() { [ -n "$(window_of "$1")" ] && ! cover_up; }
one_client() { [ "$(client_pids | wc -l)" -eq 1 ]; }

"$BIN/ovclient-supervisor" >"$T/sup.log" 2>&1 &
SUP_PID=$!
wait_for 60 greeted_after 1 || fail "the client never greeted the server"
wait_for 30 one_client || fail "no single client process"
OLD=$(client_pids)
wait_for 30 locked "$OLD" || fail "the first client never locked the screen"

# A customer logs on: the session runs and the lock screen becomes the bar.
echo "session 1001" >&3
wait_for 30 unlocked "$OLD" || fail "the session did not unlock the workstation"

# (a) The customer kills the client.
LINES=$(( $(wc -l < "$T/sim.log") + 1 ))
T0=$(now_ms)
kill -KILL "$OLD"
NEW= WIN_MS= SIM_MS=
until [ -n "$WIN_MS" ] && [ -n "$SIM_MS" ]; do
  [ $(( $(now_ms) - T0 )) -lt 30000 ] || fail "the client did not come back locked within 30 s of the kill"
  if [ -z "$WIN_MS" ]; then
    NEW=$(client_pids | grep -vx "$OLD" | head -n 1)
    [ -n "$NEW" ] && locked "$NEW" && WIN_MS=$(( $(now_ms) - T0 ))
  fi
  [ -z "$SIM_MS" ] && greeted_after "$LINES" && SIM_MS=$(( $(now_ms) - T0 ))
  sleep 0.02
done
echo "killed client $OLD; client $NEW locked the screen and greeted the server again"

# (b) The café closes the client: it ends cleanly and is not started again.
echo "close" >&3
wait_for 30 bash -c "! kill -0 $SUP_PID 2>/dev/null" || fail "the supervisor did not end after the server's close"
wait "$SUP_PID"; STATUS=$?; SUP_PID=
[ "$STATUS" -eq 0 ] || fail "the supervisor ended with $STATUS after a clean close; expected 0"
sleep 1
[ -z "$(client_pids)" ] || fail "a client was started again after the server's close"
grep -aq "exit code 0: closed as the café asked" "$T/sup.log" || fail "the supervisor did not log the clean close"
echo "PASS: restarted and locked again; a clean close was left closed"
