#!/usr/bin/env bash
# Runs a test program under a virtual display of its own: one 2304x1024
# screen (room for two monitors), with openbox as window manager (first
# argument "openbox") or with none ("none"). Without Xvfb the program runs
# without a display and its tests skip.
#   lock_display.sh openbox|none <program> [arguments]
set -u
wm="$1"; shift
if ! command -v Xvfb >/dev/null || { [ "$wm" = openbox ] && ! command -v openbox >/dev/null; }; then
  unset DISPLAY
  exec "$@"
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 2304x1024x24 -nolisten tcp -noreset 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dir/display")"
wmpid=
if [ "$wm" = openbox ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wmpid=$!
  for _ in $(seq 1 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || echo "lock_display.sh: openbox did not start" >&2
  export OV_EXPECT_WM=1  # the tests wait for it, and fail without it
fi
"$@"
rc=$?
[ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait 2>/dev/null
rm -rf "$dir"
exit $rc
