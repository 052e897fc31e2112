# Sourced by the benchmark scripts: the machine's load beside every figure,
# and no verdict on a figure taken while the load average (one minute) was
# above the number of cores, since such a figure measures the machine.
BENCH_CORES=$(nproc)
BENCH_LOAD_MAX=0

# The load average now (1, 5 and 15 minutes).
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# Remembers the highest one-minute load seen; call it before and after measuring.
bench_note_load() {
  BENCH_LOAD_MAX=$(awk -v a="$BENCH_LOAD_MAX" -v b="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { print (b > a) ? b : a }')
}

# Empty when a verdict may be given, else why not.
bench_refusal() {
  awk -v l="$BENCH_LOAD_MAX" -v c="$BENCH_CORES" 'BEGIN { if (l > c) printf "no verdict: load %s > %d cores", l, c }'
}

# "ok" or "MISSED" for a figure against its goal (at most), or the refusal.
bench_verdict() {
  local refusal; refusal=$(bench_refusal)
  if [ -n "$refusal" ]; then echo "$refusal"; return; fi
  awk -v r="$1" -v g="$2" 'BEGIN { print (r != "n/a" && r <= g) ? "ok" : "MISSED" }'
}
