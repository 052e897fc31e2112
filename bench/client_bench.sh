#!/usr/bin/env bash
# The client against a bare browser window showing the same lock page, both
# measured in this run under a virtual display of their own:
#   memory   PSS summed over the process tree (the program and its browser
#            processes) when idle and locked          goal: ratio <= 1.05
#   cpu      user+system seconds of the tree over IDLE_SECONDS idle seconds,
#            locked, with cafe-sim sending its ping and state
#                                                      goal: ratio <= 1.5, < 0.05 s
#   covered  start to the whole desktop covered, against the bare window's
#            first paint                               goal: ratio <= 0.2
#   start    start to the lock page shown in the window goal: ratio <= 1.5
# Beside the cpu figure, for reading it: a plain program answering the same
# messages (answer_floor, no toolkit): what being woken for each message costs
# on this machine whatever the program does, set against the client's cost
# above the bare browser.
# The load average is printed beside the figures; above the number of cores
# no verdict is given.
# Usage: bench/client_bench.sh [build dir]   (IDLE_SECONDS=60 by default)
# THREADS=1 also prints, for each thread of both trees that ran while idle, its
# CPU time and how often it was woken (counts that do not depend on the load).
set -euo pipefail
source "$(dirname "$0")/load.sh"
bench_note_load
LOAD_BEFORE=$(bench_load)
BUILD="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
IDLE_SECONDS="${IDLE_SECONDS:-60}"
SETTLE_SECONDS="${SETTLE_SECONDS:-10}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
for p in ovclient bare_webview cafe-sim ovreg answer_floor; do
  [ -x "$BUILD/$p" ] || { echo "missing $BUILD/$p: build ovclient bare_webview cafe-sim ovreg answer_floor" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own, so that the locked client never touches a desktop.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br 3>"$WORK/display" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$WORK/display")"
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
sleep 1

# A port where nothing listens now.
free_port() {
  local p
  while p=$((20000 + RANDOM % 40000)); (exec 5<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; do :; done
  echo $p
}
LINK=$(free_port); HTTP=$(free_port)
export OV_REGISTRY_DIR="$WORK/registry"
K='HKLM\SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig'
"$BUILD/ovreg" add "$K" /v Server /d 127.0.0.1 /f >/dev/null
"$BUILD/ovreg" add "$K" /v Port /d "$LINK" /f >/dev/null
"$BUILD/ovreg" add "$K" /v HttpPort /d "$HTTP" /f >/dev/null
"$BUILD/ovreg" add "$K" /v WorkstationName /d PC-01 /f >/dev/null
"$BUILD/cafe-sim" --no-console --port "$LINK" --http-port "$HTTP" >"$WORK/cafe.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do grep -q listening "$WORK/cafe.log" 2>/dev/null && break; sleep 0.05; done
PAGE="http://127.0.0.1:$HTTP/ws/wsMain.asp?wsName=PC-01"

# The process and all its descendants.
tree() {
  local all=("$1") i=0
  while [ $i -lt ${#all[@]} ]; do
    for c in $(cat /proc/"${all[$i]}"/task/*/children 2>/dev/null); do all+=("$c"); done
    i=$((i + 1))
  done
  echo "${all[@]}"
}
pss_kb() {
  local sum=0 kb
  for p in $(tree "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    sum=$((sum + ${kb:-0}))
  done
  echo $sum
}
# utime+stime in clock ticks, per process of the tree: "pid ticks" lines.
cpu_ticks() {
  for p in $(tree "$1"); do
    awk -v p="$p" '{ sub(/.*\) /, ""); print p, $12 + $13 }' /proc/"$p"/stat 2>/dev/null || true
  done
}
# Nanoseconds on the CPU, per thread of the tree: "pid/tid ns runs program/thread"
# lines. Finer than the clock ticks of /proc/<pid>/stat, which an idle program
# may not reach; runs counts the times the thread was put on a CPU.
cpu_ns() {
  local prog
  for p in $(tree "$1"); do
    prog=$(tr -d ' ' <"/proc/$p/comm" 2>/dev/null || echo '?')
    for t in /proc/"$p"/task/*; do
      [ -r "$t/schedstat" ] && echo "$p/${t##*/} $(cut -d' ' -f1,3 "$t/schedstat") $prog/$(tr -d ' ' <"$t/comm" 2>/dev/null)"
    done
  done
}
# The threads that ran while idle, busiest first: "ms runs program/thread".
thread_table() {
  awk 'NR==FNR { ns[$1]=$2; runs[$1]=$3; next }
       { d = $2 - ns[$1]; r = $3 - runs[$1]; if (r > 0) printf "%10.2f ms %6d runs  %s\n", d / 1e6, r, $4 }' \
    "$WORK/$1.ns0" "$WORK/$1.ns1" | sort -rn
}
# The tree's CPU time in ms between the two schedstat samples of a run.
cpu_ms_between() {
  awk 'NR==FNR { a[$1]=$2; next } { d += $2 - ($1 in a ? a[$1] : 0) } END { printf "%.1f", d / 1e6 }' \
    "$WORK/$1.ns0" "$WORK/$1.ns1"
}
now_ms() { date +%s%3N; }

# Runs one program; sets START_MS, COVER_MS (when it traces its cover), PSS_KB, CPU_S.
measure() {
  local name=$1; shift
  local log="$WORK/$name.log" t0 line pid
  t0=$(now_ms)
  OV_TRACE_FIRST_PAINT=1 "$@" 2>"$log" >/dev/null &
  pid=$!
  PIDS+=($pid)
  for _ in $(seq 1 1200); do line=$(grep -m1 '^first-paint ' "$log" || true); [ -n "$line" ] && break; sleep 0.05; done
  [ -n "$line" ] || { echo "$name: the page was never shown" >&2; cat "$log" >&2; exit 1; }
  START_MS=$(( ${line#first-paint } - t0 ))
  line=$(grep -m1 '^covered ' "$log" || true)
  COVER_MS=; [ -z "$line" ] || COVER_MS=$(( ${line#covered } - t0 ))
  sleep "$SETTLE_SECONDS"
  cpu_ticks $pid >"$WORK/$name.cpu0"
  cpu_ns $pid >"$WORK/$name.ns0"
  sleep "$IDLE_SECONDS"
  cpu_ticks $pid >"$WORK/$name.cpu1"
  cpu_ns $pid >"$WORK/$name.ns1"
  # Memory once idle: start-up's short-lived browser processes are gone by now.
  PSS_KB=$(pss_kb $pid)
  PROCS=$(tree $pid | wc -w)
  local hz; hz=$(getconf CLK_TCK)
  CPU_S=$(awk -v hz="$hz" 'NR==FNR { a[$1]=$2; next } { d += $2 - ($1 in a ? a[$1] : 0) } END { printf "%.2f", d / hz }' \
    "$WORK/$name.cpu0" "$WORK/$name.cpu1")
  CPU_MS=$(cpu_ms_between $name)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  sleep 1
}

# The plain answering program: its CPU over the same idle time, in ms.
measure_floor() {
  local pid
  "$BUILD/answer_floor" "$LINK" &
  pid=$!
  PIDS+=($pid)
  sleep 2
  cpu_ns $pid >"$WORK/floor.ns0"
  sleep "$IDLE_SECONDS"
  cpu_ns $pid >"$WORK/floor.ns1"
  F_CPU_MS=$(cpu_ms_between floor)
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

measure bare "$BUILD/bare_webview" "$PAGE"
B_PROCS=$PROCS B_START=$START_MS B_PSS=$PSS_KB B_CPU=$CPU_S B_CPU_MS=$CPU_MS
measure client "$BUILD/ovclient"
C_PROCS=$PROCS C_START=$START_MS C_PSS=$PSS_KB C_CPU=$CPU_S C_CPU_MS=$CPU_MS C_COVER=${COVER_MS:-}
[ -n "$C_COVER" ] || { echo "client: never said when its cover was up" >&2; exit 1; }
measure_floor
bench_note_load

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
verdict() { bench_verdict "$1" "$2"; }
# A baseline below one clock tick leaves no ratio: the client is then held to
# the absolute budget alone.
cpu_verdict() {
  if [ "$B_CPU" = "0.00" ]; then
    echo "$(bench_verdict "$C_CPU" 0.05) (baseline under one clock tick)"
  else
    bench_verdict "$R_CPU" 1.5
  fi
}
R_PSS=$(ratio "$C_PSS" "$B_PSS"); R_CPU=$(ratio "$C_CPU" "$B_CPU"); R_START=$(ratio "$C_START" "$B_START")
R_CPU_MS=$(ratio "$C_CPU_MS" "$B_CPU_MS"); R_COVER=$(ratio "$C_COVER" "$B_START")
echo "load average before: $LOAD_BEFORE; after: $(bench_load) ($BENCH_CORES cores)"
printf '%-34s %12s %12s %7s %6s\n' measure bare client ratio goal
printf '%-34s %9d kB %9d kB %7s %6s %s\n' "memory idle+locked (PSS, tree)" "$B_PSS" "$C_PSS" "$R_PSS" 1.05 "$(verdict "$R_PSS" 1.05)"
printf '%-34s %12s %12s\n' "  processes in the tree" "$B_PROCS" "$C_PROCS"
printf '%-34s %10s s %10s s %7s %6s %s\n' "cpu over ${IDLE_SECONDS} s idle (tree)" "$B_CPU" "$C_CPU" "$R_CPU" 1.5 "$(cpu_verdict)"
printf '%-34s %9s ms %9s ms %7s %6s %s\n' "  the same, from schedstat" "$B_CPU_MS" "$C_CPU_MS" "$R_CPU_MS" 1.5 "$(verdict "$R_CPU_MS" 1.5)"
printf '%-34s %12s %9s ms\n' "  a plain program answering them" "" "$F_CPU_MS"
printf '%-34s %12s %9s ms %7s\n' "  client above bare, against that" "" \
  "$(awk -v c="$C_CPU_MS" -v b="$B_CPU_MS" 'BEGIN { printf "%.1f", c - b }')" \
  "$(ratio "$(awk -v c="$C_CPU_MS" -v b="$B_CPU_MS" 'BEGIN { print c - b }')" "$F_CPU_MS")"
printf '%-34s %9d ms %9d ms %7s %6s %s\n' "start to covered (bare: painted)" "$B_START" "$C_COVER" "$R_COVER" 0.2 "$(verdict "$R_COVER" 0.2)"
printf '%-34s %9d ms %9d ms %7s %6s %s\n' "start to lock page shown" "$B_START" "$C_START" "$R_START" 1.5 "$(verdict "$R_START" 1.5)"
printf 'client cpu under 0.05 s: %s\n' "$(bench_verdict "$C_CPU" 0.05)"
if [ "${THREADS:-0}" = 1 ]; then
  for name in bare client floor; do
    echo "$name: threads that ran over ${IDLE_SECONDS} s idle"
    thread_table $name
  done
fi
